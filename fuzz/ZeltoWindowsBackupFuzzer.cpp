// Feeds Windows edition files to the import. A file comes back either as a
// business that passes the free local rules and reads back equal through its
// own encoding, or refused with one of the import's three errors (its own
// refusal, the backup reader's, a local rule's); anything else stops the run,
// as does an allocation sized by a value of the file (the run's memory limit
// per allocation is far below what an honest file of its size needs).

#include <cstdint>
#include <cstdlib>

#include "domain/ZeltoError.h"
#include "local/engine/ZeltoFreeBackupError.h"
#include "local/engine/ZeltoFreeWorkspace.h"
#include "migration/windows/ZeltoWindowsBackup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const ZeltoDemoState state = ZeltoWindowsBackup::convert(bytes);
        ZeltoFreeWorkspace::validate(state);
        if (ZeltoDemoState::decode(state.encode()) != state)
            std::abort();
    } catch (const ZeltoWindowsBackup::Failure&) {
    } catch (const ZeltoFreeBackup::Error&) {
    } catch (const ZeltoError&) {
    }
    return 0;
}
