#pragma once

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include "connected/session/ZeltoCancelToken.h"

// Whether PDF bytes from outside the program open in Qt's PDF reader,
// unlocked and with at least one page. A crafted file can keep that reader
// busy for ever (a page tree that lists itself), so the program asks a child
// process that it kills after a time limit; tests that need no real reader
// answer for themselves.
class ZeltoConnectedDocumentCheck {
public:
    virtual ~ZeltoConnectedDocumentCheck() = default;

    // False for every other outcome, a reader that crashed or did not answer
    // in time included. Throws ZeltoCancelled when `cancel` fires first.
    virtual QCoro::Task<bool> opens(QByteArray pdf, ZeltoCancelToken cancel) = 0;

    // The pages Qt's PDF reader finds in `pdf` here, in this process; 0 when
    // it cannot open it unlocked. Only for PDFs this program made. Throws
    // ZeltoError when Qt PDF cannot be loaded.
    static int pagesHere(const QByteArray& pdf);
};
