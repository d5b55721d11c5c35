/*
 * Keeps one item, in memory or in a shared file. The read, write and remove calls count themselves
 * first and then throw if told to, so refused calls are counted too and a refused write or removal
 * leaves the item as it was.
 */
#include "support/FakeKeyring.h"

#include <QFile>

#include "connected/session/ZeltoConnectedSessionError.h"
#include "platform/ZeltoFiles.h"

std::optional<QByteArray> FakeKeyring::stored() const
{
    if (!m_file)
        return m_bytes;
    return ZeltoFiles::read(*m_file, 1 << 20);
}

void FakeKeyring::setStored(const std::optional<QByteArray>& bytes)
{
    if (!m_file) {
        m_bytes = bytes;
        return;
    }
    // No value means no item, so the file goes away instead of staying empty.
    if (bytes)
        ZeltoFiles::replaceAtomically(*m_file, *bytes);
    else
        ZeltoFiles::remove(*m_file);
}

std::optional<QByteArray> FakeKeyring::read()
{
    ++reads;
    if (failReads)
        throw ZeltoConnectedSessionError::secureStore();
    return stored();
}

void FakeKeyring::write(const QByteArray& bytes)
{
    ++writes;
    if (failWrites)
        throw ZeltoConnectedSessionError::secureStore();
    setStored(bytes);
}

void FakeKeyring::remove()
{
    ++removes;
    if (failRemoves)
        throw ZeltoConnectedSessionError::secureStore();
    setStored(std::nullopt);
}
