#pragma once

#include <QString>

#include <exception>

class AppLocalizations;

// "Error: " and the failure's text, the one form in which the secrets manager shows a failure;
// a failure that has a text of its own in the catalogue is shown with that text.
QString secretsFailureText(const AppLocalizations &l, std::exception_ptr failure);
