#pragma once

// Owning handles of OpenSSL objects for the files of this folder that call OpenSSL directly.

#include <openssl/bn.h>
#include <openssl/evp.h>

#include <memory>

struct OpenSslPkeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct OpenSslPkeyCtxFree
{
    void operator()(EVP_PKEY_CTX *ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct OpenSslCipherCtxFree
{
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct OpenSslMdCtxFree
{
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};
// Every number is cleared when freed: most hold or lead to secrets.
struct OpenSslBnFree
{
    void operator()(BIGNUM *bn) const { BN_clear_free(bn); }
};
struct OpenSslBnCtxFree
{
    void operator()(BN_CTX *ctx) const { BN_CTX_free(ctx); }
};

using OpenSslPkey = std::unique_ptr<EVP_PKEY, OpenSslPkeyFree>;
using OpenSslPkeyCtx = std::unique_ptr<EVP_PKEY_CTX, OpenSslPkeyCtxFree>;
using OpenSslCipherCtx = std::unique_ptr<EVP_CIPHER_CTX, OpenSslCipherCtxFree>;
using OpenSslMdCtx = std::unique_ptr<EVP_MD_CTX, OpenSslMdCtxFree>;
using OpenSslBn = std::unique_ptr<BIGNUM, OpenSslBnFree>;
using OpenSslBnCtx = std::unique_ptr<BN_CTX, OpenSslBnCtxFree>;
