#pragma once

#include <functional>

#include <QUrl>

#include "connected/session/ZeltoConnectedAccount.h"
#include "support/help/ZeltoConnectedSupportView.h"
#include "ui/ZeltoFileChooser.h"

// The help and support screen of a connected account: its loader, its
// tickets client and its kept writes, all bound to the account here, so
// that the screens never reach the gateway.
namespace ZeltoConnectedSupportInputs {

// `openURL` and `chooseFile` absent: the system's browser and file dialog.
ZeltoConnectedSupportView::Inputs make(ZeltoConnectedAccount& account, std::function<void(const QUrl&)> openURL,
                                       ZeltoFileChooser::ChooseImportPath chooseFile);

}  // namespace ZeltoConnectedSupportInputs
