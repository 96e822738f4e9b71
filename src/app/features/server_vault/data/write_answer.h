#pragma once

#include "core/network/api_answer.h"
#include "core/network/http_response.h"

#include <QString>

// How a change to an item, folder, collection or attachment reads the 2xx answer it got: besides
// being the API's own (ApiAnswer, the rule of every change), it has to answer for the record
// changed.
namespace WriteAnswer {

// Failure codes of a change whose answer was not the server's (texts in the catalogue): the change
// was kept on this device for the next sync, or nothing was changed.
inline const QString kUnrecognisedKeptCode = QStringLiteral("write_answer_unrecognised_kept");
inline const QString kUnrecognisedCode = ApiAnswer::kUnrecognisedCode;

enum class Change {
    Update,  // the answer is the record under the id changed (an item, a folder renamed, the item
             // an attachment was added to)
    Create,  // the answer is the new record, under an id the server gave it
    Removal, // trash, restore, delete: an empty answer, or the record (an attachment's removal: of
             // its item, or that record under "cipher")
};

// True when `response` is the server's answer to `change` of the item `id`. An empty `id` (a bulk
// removal) accepts any record.
bool isServers(const HttpResponse &response, Change change, const QString &id = QString());

} // namespace WriteAnswer
