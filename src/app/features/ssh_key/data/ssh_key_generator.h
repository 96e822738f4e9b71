#pragma once

#include "features/ssh_key/domain/ssh_key_models.h"
#include "foundation/worker/worker_runner.h"
#include "platform/memory/secure_bytes.h"

#include <QByteArray>
#include <QByteArrayView>

#include <qcoro/qcorotask.h>

#include <cstdint>

// The encodings of OpenSSH's key files (PROTOCOL.key and RFC 4253/5656/8709 key blobs).
namespace SshKeyEncoding {

// A magnitude as exactly `length` bytes: zeros in front of a shorter one, the last `length`
// bytes of a longer one.
QByteArray fixedBytes(QByteArrayView magnitude, qsizetype length = 32);
// The comment as OpenSSH stores it; outside ASCII it throws std::invalid_argument.
QByteArray asciiComment(const QString &comment);
// "<type> <base64 blob>", then " <comment>" unless the comment is empty.
QString publicKeyLine(QByteArrayView typeName, QByteArrayView publicBlob, QByteArrayView comment);
// The private section of the container: the check value twice, the private blob, the comment,
// and padding 1, 2, 3, … up to a multiple of 8 bytes.
SecureBytes privateSection(std::uint32_t check, QByteArrayView privateBlob, QByteArrayView comment);
// The unencrypted "openssh-key-v1" file around one key, base64 in lines of 70 characters.
QString privateKeyFile(QByteArrayView publicBlob, QByteArrayView privateSection);
// "SHA256:" and the base64 of the blob's SHA-256 without padding.
QString fingerprint(QByteArrayView publicBlob);

} // namespace SshKeyEncoding

// The whole generation on the calling thread: an RSA-4096 key takes seconds.
SshKeyPair generateSshKeyPair(const QString &comment, SshKeyType type);

// Makes a new key pair for an SSH-key item, off the UI thread. The comment is stored with the
// key; a comment outside ASCII fails with std::invalid_argument.
class SshKeyGenerator
{
public:
    explicit SshKeyGenerator(WorkerRunner &worker) : m_worker(worker) {}

    QCoro::Task<SshKeyPair> generate(QString comment, SshKeyType type);

private:
    WorkerRunner &m_worker;
};

inline const Provider<SshKeyGenerator> sshKeyGeneratorProvider{[](Ref &ref) -> std::shared_ptr<SshKeyGenerator> {
    return std::make_shared<SshKeyGenerator>(ref.read(workerRunnerProvider));
}};
