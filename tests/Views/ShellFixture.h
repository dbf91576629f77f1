/*
 * Provides fakes for the login item and the file panels, and a fixture that hands them to the
 * application as its services along with a tray flag, a host name and architecture readers.
 * FakeLoginItem keeps a status that setEnabled changes unless failWith is set; FakeFileDialogs
 * gives every panel the same prepared answer and records each request. ShellFixture builds on
 * InstalledPlugins, whose defaults and clock also feed its preferences and library check.
 * appServices() reads trayAvailable and hostName through lambdas that capture this, so a test can
 * change them after the call. The destructor puts the application-wide palette and quit setting
 * back.
 */
#pragma once

#include "InstalledPlugins.h"

#include "Model/Diagnostics/LibraryCheck.h"
#include "Platform/LoginItem.h"
#include "VelmorApp.h"
#include "Views/Kit/FileDialogs.h"
#include "Views/Kit/Theme.h"
#include "Views/Window/AppPreferences.h"

#include <QApplication>

// A login item that only records what it was asked; it can fail or ask for approval.
struct FakeLoginItem : LoginItem {
    Status current = Status::notRegistered;
    std::optional<Failure> failWith;
    bool needsApproval = false;
    int setCalls = 0;
    int settingsOpened = 0;

    Status status() const override { return current; }
    std::optional<Failure> setEnabled(bool on) override
    {
        ++setCalls;
        // A failure returns before current changes, so status() keeps its old value, but setCalls
        // has already counted the attempt.
        if (failWith)
            return failWith;
        // Turning it on gives requiresApproval when needsApproval is set, else enabled; turning it
        // off always gives notRegistered.
        current = on ? (needsApproval ? Status::requiresApproval : Status::enabled) : Status::notRegistered;
        return std::nullopt;
    }
    void openSystemSettings() override { ++settingsOpened; }
};

// Answers every panel at once with a prepared path (none: cancelled), and keeps what it was asked.
struct FakeFileDialogs : FileDialogs {
    std::optional<QString> answer;
    QList<Save> saves;
    QStringList openFilters;
    QStringList folderPrompts;

    std::optional<QString> saveFile(QWidget *, const Save &request) override
    {
        saves.append(request);
        return answer;
    }
    std::optional<QString> openFile(QWidget *, const QString &filter, const QString &) override
    {
        openFilters.append(filter);
        return answer;
    }
    std::optional<QString> openFolder(QWidget *, const QString &prompt, const QString &) override
    {
        folderPrompts.append(prompt);
        return answer;
    }
};

// A scanned fixture machine with the application's services replaced by fakes.
struct ShellFixture : InstalledPlugins {
    std::shared_ptr<FakeLoginItem> login = std::make_shared<FakeLoginItem>();
    std::shared_ptr<FakeFileDialogs> dialogs = std::make_shared<FakeFileDialogs>();
    AppPreferences preferences{defaults};
    bool trayAvailable = false;
    QString hostName = QStringLiteral("studio");
    // This check's own reader answers no architectures for any path; the reader that appServices()
    // hands out is a separate one that counts in probes.
    LibraryCheck libraryCheck{defaults, clock, [](const QString &) { return std::optional<Architectures>(); }};
    std::atomic<int> probes{0};

    AppServices appServices()
    {
        AppServices services;
        services.loginItem = login;
        services.dialogs = dialogs;
        // Both lambdas capture this: the fixture must outlive the services, and each call reads
        // the current value, not the one at the time of appServices().
        services.trayAvailable = [this] { return trayAvailable; };
        services.hostName = [this] { return hostName; };
        services.libraryCheck = &libraryCheck;
        // Every probe counts once and gets the same answer, whatever the path.
        services.readArchitectures = [this](const QString &) {
            ++probes;
            return std::optional<Architectures>(Architectures{true, false});
        };
        services.applyDelays = {0, 0};
        return services;
    }

    ~ShellFixture()
    {
        // Pending events run first, while the fakes and the check still exist; then the palette
        // and quit-on-last-window-closed go back to the light palette and true, so a later test
        // does not inherit them.
        drainEvents();
        QApplication::setPalette(Theme::lightPalette());
        QApplication::setQuitOnLastWindowClosed(true);
    }
};
