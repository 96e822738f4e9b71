#pragma once

#include "platform/autofill/accessible_element.h"

#include <vector>

// Where a login form's fields are in a window, found the way the user sees the form: the page
// of a browser before the browser's own bars, the field in focus before the first one.
namespace LoginFieldSearch {

// Search limits: deep enough for real forms, bounded for windows with huge trees.
inline constexpr int kMaxTextFields = 5;
inline constexpr int kMaxPasswordFields = 3;
inline constexpr int kFieldDepth = 19; // levels below the start that are searched
inline constexpr int kWebDocumentDepth = 14;
inline constexpr int kWebContentAncestors = 30;
inline constexpr int kFocusSearchElements = 2000; // elements looked at for the focused one

struct Candidates
{
    std::vector<AccessibleElementPtr> text; // in the order a depth-first walk meets them
    std::vector<AccessibleElementPtr> password;
};

struct LoginFields
{
    AccessibleElementPtr user;
    AccessibleElementPtr password;
};

// The first web document in pre-order, down to kWebDocumentDepth levels; none when there is none.
AccessibleElementPtr findWebDocument(const AccessibleElementPtr &root);
// Enabled fields below `root`; fields are leaves. Stops, for both kinds, once either list is full.
Candidates collectFields(const AccessibleElementPtr &root);
// The fields of the page when the window shows a web page with fields, else of the whole window.
Candidates formFields(const AccessibleElementPtr &window);
// Whether an ancestor (at most kWebContentAncestors up) is a web document.
bool isWebContent(const AccessibleElement &element);
// The element below `window` that has the keyboard focus; none when no element has it.
AccessibleElementPtr findFocused(const AccessibleElementPtr &window);
// The user-name and password fields: the focused one where it is of the right kind (a focused
// plain text field only inside a web page: in an application it may be a search box), else
// the first candidate of each kind.
LoginFields loginFields(const AccessibleElementPtr &window);

} // namespace LoginFieldSearch
