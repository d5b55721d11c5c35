#pragma once

#include <optional>

#include "connected/directory/ZeltoConnectedDirectoryAdministration.h"
#include "connected/directory/ZeltoDirectoryError.h"
#include "connected/gateway/GatewayTestFixture.h"
#include "support/FakeServiceCatalog.h"
#include "support/FakeServiceDirectory.h"

// The account signed in on reg-1 of branch-1 at a loopback service that
// keeps the branch's back office; the journal of stock movements in the
// test's folder.
class DirectoryTest : public GatewayTest {
protected:
    void SetUp() override
    {
        GatewayTest::SetUp();
        directory.emplace(operations, catalog);
    }

    // The back office for `role` on reg-1 (the account's user is user-1).
    ZeltoConnectedDirectoryAdministration admin(const QString& role = QStringLiteral("admin"))
    {
        setRole(role);
        open();
        return {account.get(), account->scope().value_or(ZeltoConnectedScope{}), role, folder.path() + "/movimientos"};
    }

    FakeServiceCatalog catalog{service, fake};
    std::optional<FakeServiceDirectory> directory;
};
