/*
 * Picks the user-name and password fields out of a window's accessibility tree. loginFields()
 * combines the focused element from findFocused() with the candidates from formFields(), which
 * tries the page from findWebDocument() before the whole window. Each kind is chosen separately,
 * and the depth and count limits bound every walk.
 */
#include "platform/autofill/login_fields.h"

#include <functional>

namespace LoginFieldSearch {

namespace {

void searchWebDocument(const AccessibleElementPtr &element, int depth, AccessibleElementPtr &found)
{
    // A set `found` also ends the walk: the remaining siblings return at once, so a later document
    // cannot replace the first.
    if (depth > kWebDocumentDepth || found)
        return;
    if (element->kind() == AccessibleKind::WebDocument) {
        found = element;
        return;
    }
    for (const AccessibleElementPtr &child : element->children())
        searchWebDocument(child, depth + 1, found);
}

void collectFieldsBelow(const AccessibleElementPtr &element, int depth, Candidates &out)
{
    // Checked on entry to each element, so neither list outgrows its limit. After a fifth enabled
    // text field, password fields further on are no longer collected.
    if (depth > kFieldDepth || out.text.size() >= size_t(kMaxTextFields)
        || out.password.size() >= size_t(kMaxPasswordFields))
        return;
    switch (element->kind()) {
    case AccessibleKind::Unreadable: return;
    case AccessibleKind::TextField:
        if (element->isEnabled())
            out.text.push_back(element);
        return;
    case AccessibleKind::PasswordField:
        if (element->isEnabled())
            out.password.push_back(element);
        return;
    case AccessibleKind::WebDocument:
    case AccessibleKind::Other:
        for (const AccessibleElementPtr &child : element->children())
            collectFieldsBelow(child, depth + 1, out);
        return;
    }
}

} // namespace

AccessibleElementPtr findWebDocument(const AccessibleElementPtr &root)
{
    AccessibleElementPtr found;
    if (root)
        searchWebDocument(root, 0, found);
    return found;
}

Candidates collectFields(const AccessibleElementPtr &root)
{
    Candidates out;
    if (root)
        collectFieldsBelow(root, 0, out);
    return out;
}

Candidates formFields(const AccessibleElementPtr &window)
{
    if (const AccessibleElementPtr page = findWebDocument(window)) {
        // A page whose fields are all disabled yields no candidates either, and the whole window
        // is searched instead.
        Candidates onPage = collectFields(page);
        if (!onPage.text.empty() || !onPage.password.empty())
            return onPage;
    }
    return collectFields(window);
}

bool isWebContent(const AccessibleElement &element)
{
    AccessibleElementPtr ancestor = element.parent();
    for (int step = 0; ancestor && step < kWebContentAncestors; ++step) {
        if (ancestor->kind() == AccessibleKind::WebDocument)
            return true;
        ancestor = ancestor->parent();
    }
    return false;
}

AccessibleElementPtr findFocused(const AccessibleElementPtr &window)
{
    if (!window)
        return {};
    // One budget for the whole walk, not per level: the 2000th element is still tested, the next
    // one ends the search. The window itself is not tested, and a focused parent is found before a
    // focused child.
    int budget = kFocusSearchElements;
    AccessibleElementPtr found;
    std::function<void(const AccessibleElementPtr &, int)> visit = [&](const AccessibleElementPtr &element, int depth) {
        for (const AccessibleElementPtr &child : element->children()) {
            if (found || --budget < 0)
                return;
            if (child->isFocused()) {
                found = child;
                return;
            }
            if (depth < kFieldDepth)
                visit(child, depth + 1);
        }
    };
    visit(window, 0);
    return found;
}

LoginFields loginFields(const AccessibleElementPtr &window)
{
    // For example, with the password field focused and text fields A and B on the page, the user
    // field is A and the password field is the focused one.
    AccessibleElementPtr focused = findFocused(window);
    const AccessibleKind focusedKind = focused ? focused->kind() : AccessibleKind::Unreadable;
    if (focusedKind == AccessibleKind::TextField && !isWebContent(*focused))
        focused.reset();
    const Candidates candidates = window ? formFields(window) : Candidates{};
    LoginFields fields;
    // focusedKind keeps its value when `focused` is reset above, so the pointer has to be tested
    // as well.
    if (focused && focusedKind == AccessibleKind::TextField)
        fields.user = focused;
    else if (!candidates.text.empty())
        fields.user = candidates.text.front();
    if (focused && focusedKind == AccessibleKind::PasswordField)
        fields.password = focused;
    else if (!candidates.password.empty())
        fields.password = candidates.password.front();
    return fields;
}

} // namespace LoginFieldSearch
