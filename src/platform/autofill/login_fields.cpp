#include "platform/autofill/login_fields.h"

#include <functional>

namespace LoginFieldSearch {

namespace {

void searchWebDocument(const AccessibleElementPtr &element, int depth, AccessibleElementPtr &found)
{
    if (depth > webDocumentDepth || found)
        return;
    if (element->kind() == AccessibleKind::webDocument) {
        found = element;
        return;
    }
    for (const AccessibleElementPtr &child : element->children())
        searchWebDocument(child, depth + 1, found);
}

void collectFieldsBelow(const AccessibleElementPtr &element, int depth, Candidates &out)
{
    if (depth > fieldDepth || out.text.size() >= size_t(maxTextFields)
        || out.password.size() >= size_t(maxPasswordFields))
        return;
    switch (element->kind()) {
    case AccessibleKind::unreadable: return;
    case AccessibleKind::textField:
        if (element->isEnabled())
            out.text.push_back(element);
        return;
    case AccessibleKind::passwordField:
        if (element->isEnabled())
            out.password.push_back(element);
        return;
    case AccessibleKind::webDocument:
    case AccessibleKind::other:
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
        Candidates onPage = collectFields(page);
        if (!onPage.text.empty() || !onPage.password.empty())
            return onPage;
    }
    return collectFields(window);
}

bool isWebContent(const AccessibleElement &element)
{
    AccessibleElementPtr ancestor = element.parent();
    for (int step = 0; ancestor && step < webContentAncestors; ++step) {
        if (ancestor->kind() == AccessibleKind::webDocument)
            return true;
        ancestor = ancestor->parent();
    }
    return false;
}

AccessibleElementPtr findFocused(const AccessibleElementPtr &window)
{
    if (!window)
        return {};
    int budget = focusSearchElements;
    AccessibleElementPtr found;
    std::function<void(const AccessibleElementPtr &, int)> visit = [&](const AccessibleElementPtr &element, int depth) {
        for (const AccessibleElementPtr &child : element->children()) {
            if (found || --budget < 0)
                return;
            if (child->isFocused()) {
                found = child;
                return;
            }
            if (depth < fieldDepth)
                visit(child, depth + 1);
        }
    };
    visit(window, 0);
    return found;
}

LoginFields loginFields(const AccessibleElementPtr &window)
{
    AccessibleElementPtr focused = findFocused(window);
    const AccessibleKind focusedKind = focused ? focused->kind() : AccessibleKind::unreadable;
    if (focusedKind == AccessibleKind::textField && !isWebContent(*focused))
        focused.reset();
    const Candidates candidates = window ? formFields(window) : Candidates{};
    LoginFields fields;
    if (focused && focusedKind == AccessibleKind::textField)
        fields.user = focused;
    else if (!candidates.text.empty())
        fields.user = candidates.text.front();
    if (focused && focusedKind == AccessibleKind::passwordField)
        fields.password = focused;
    else if (!candidates.password.empty())
        fields.password = candidates.password.front();
    return fields;
}

} // namespace LoginFieldSearch
