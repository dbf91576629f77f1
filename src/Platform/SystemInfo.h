#pragma once

#include <QString>

#include <optional>

// Facts about this computer that a support report states.
class SystemInfo {
public:
    virtual ~SystemInfo() = default;
    // The computer's model identifier ("Mac14,2"); empty when the system does not tell.
    virtual QString hardwareModel() const = 0;
    // Whether the processor is an Apple silicon (64-bit ARM) one rather than an Intel one.
    virtual bool appleSilicon() const = 0;
    // The operating system's name and version as the system words them.
    virtual QString operatingSystemVersion() const = 0;
};

// This computer. On macOS the system control values; on Linux the firmware's product name, the kernel's machine
// name and the os-release file, read below `root` ("" is "/") so that tests can hand in their own files.
class LocalSystemInfo final : public SystemInfo {
public:
    explicit LocalSystemInfo(QString root = {}, std::optional<QString> machine = std::nullopt);

    QString hardwareModel() const override;
    bool appleSilicon() const override;
    QString operatingSystemVersion() const override;

private:
    QString m_root;
    QString m_machine;
};
