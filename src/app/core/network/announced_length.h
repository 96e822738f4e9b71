#pragma once

struct HttpResponse;

// True when the answer announced its body's length and the body that arrived has another one.
// Qt's HTTP layer is meant to fail a reply whose connection closes before the announced length,
// but depending on when it sees the close it may end the reply as complete: the bytes that came
// are then taken for the whole answer. Such an answer is a broken connection, not an answer.
//
// Answers without a body (to HEAD, 1xx, 204, 304) and bodies framed by chunks are never off.
bool bodyDiffersFromAnnouncedLength(const HttpResponse &response);
