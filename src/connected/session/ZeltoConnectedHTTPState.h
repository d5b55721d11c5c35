#pragma once

#include <optional>

#include <QString>
#include <QUrl>

#include "connected/session/ZeltoConnectedService.h"

class ZeltoClock;

// This run's service and download area, and what a test put in their place
// (ZeltoConnectedHTTP::useForTesting): read alike by the origins the
// program builds addresses from and by the transport that checks them.
namespace ZeltoConnectedHTTPState {

// The service the environment named when first asked, or why it named none.
const std::optional<ZeltoConnectedService>& programService();
const std::optional<QString>& programRefusal();

void set(const QUrl& origin, ZeltoClock* clock);
void setDownload(const QUrl& origin);
void reset();
// Whether a test stands in for the service.
bool active();
// The clock of the timeouts: the test's, else the system's.
ZeltoClock& clock();

}  // namespace ZeltoConnectedHTTPState
