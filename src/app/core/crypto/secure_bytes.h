#pragma once

// The owning byte buffer for secrets lives with the platform layer, whose passkey authenticator
// takes a security key's PIN in it.
#include "platform/memory/secure_bytes.h"
