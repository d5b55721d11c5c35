#pragma once

#include <exception>
#include <string>

#include <QString>

// Why an update could not be found, fetched or installed, with the sentence
// the update pane shows.
class ZeltoMacUpdateError final : public std::exception {
public:
    enum class Case {
        unsupportedSystem,
        invalidSignature,
        invalidRelease,
        incompletePackage,
        connection,
        // The system's package installer refused or failed the package.
        installFailed,
        // No package installer answers on the system bus.
        noInstaller,
        // A correctly signed feed published before the newest this program
        // already accepted on the channel: an old feed played back.
        staleFeed,
        // The install helper found this release, or a newer one, already
        // installed: another session or the system's updates got there first.
        alreadyInstalled,
    };

    // `minimum`: the release's `minimumOS` as received.
    static ZeltoMacUpdateError unsupportedSystem(const QString& minimum);
    static ZeltoMacUpdateError invalidSignature() { return ZeltoMacUpdateError(Case::invalidSignature); }
    static ZeltoMacUpdateError invalidRelease() { return ZeltoMacUpdateError(Case::invalidRelease); }
    static ZeltoMacUpdateError incompletePackage() { return ZeltoMacUpdateError(Case::incompletePackage); }
    static ZeltoMacUpdateError connection() { return ZeltoMacUpdateError(Case::connection); }
    static ZeltoMacUpdateError installFailed() { return ZeltoMacUpdateError(Case::installFailed); }
    static ZeltoMacUpdateError noInstaller() { return ZeltoMacUpdateError(Case::noInstaller); }
    static ZeltoMacUpdateError staleFeed() { return ZeltoMacUpdateError(Case::staleFeed); }
    static ZeltoMacUpdateError alreadyInstalled() { return ZeltoMacUpdateError(Case::alreadyInstalled); }

    Case errorCase() const { return m_case; }
    QString description() const;
    const char* what() const noexcept override { return m_what.c_str(); }

    bool operator==(const ZeltoMacUpdateError& other) const
    {
        return m_case == other.m_case && m_minimum == other.m_minimum;
    }

private:
    explicit ZeltoMacUpdateError(Case errorCase, QString minimum = {});

    Case m_case;
    QString m_minimum;
    std::string m_what;
};
