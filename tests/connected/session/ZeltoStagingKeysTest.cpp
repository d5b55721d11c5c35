#include <gtest/gtest.h>

#include "connected/session/ZeltoConnectedService.h"
#include "connected/session/ZeltoStagingKeys.h"

namespace {

// A key named for a run is trusted only by a build that accepts such keys,
// in a run aimed at a service other than the built-in one.
TEST(ZeltoStagingKeysTest, AKeyIsTrustedOnlyInAStagingRunOfABuildThatAcceptsIt)
{
    const QString key = QStringLiteral("fake-rcpt-001:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
    const QString staging = QStringLiteral("https://127.0.0.1:8443");
    const QString builtIn = ZeltoConnectedService::builtIn().origin.toString();
    struct Case {
        const char* name;
        bool buildAccepts;
        QString origin;
        QString authorities;
        QString value;
        std::optional<QString> trusted;
    };
    const Case cases[] = {
        {"a staging run of an accepting build", true, staging, {}, key, key},
        {"a build that refuses such keys", false, staging, {}, key, std::nullopt},
        {"a run against the built-in service", true, builtIn, {}, key, std::nullopt},
        {"no origin named", true, {}, {}, key, std::nullopt},
        {"an origin the connection refuses", true, QStringLiteral("http://127.0.0.1:8443"), {}, key, std::nullopt},
        {"certificates that cannot be read", true, staging, QStringLiteral("/nonexistent/ca.pem"), key, std::nullopt},
        {"no key named", true, staging, {}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeltoStagingKeys::trusted(c.buildAccepts, c.origin, c.authorities, c.value), c.trusted);
    }
}

}  // namespace
