#include "Platform/SystemInfo.h"

#include <QFile>
#include <QStringList>

#ifdef __APPLE__
#include <sys/sysctl.h>
#include <sys/types.h>

#include <algorithm>
#include <vector>
#else
#include <sys/utsname.h>
#endif

namespace {

#ifdef __APPLE__
// A text value of the system: the bytes up to the first zero, invalid UTF-8 replaced; empty when it cannot be read.
QString sysctlText(const char *name)
{
    size_t size = 0;
    if (sysctlbyname(name, nullptr, &size, nullptr, 0) != 0)
        size = 0;
    std::vector<char> buffer(std::max<size_t>(size, 1), 0);
    size_t read = buffer.size();
    if (size > 0 && sysctlbyname(name, buffer.data(), &read, nullptr, 0) != 0)
        std::fill(buffer.begin(), buffer.end(), 0);
    const auto end = std::find(buffer.begin(), buffer.end(), '\0');
    return QString::fromUtf8(buffer.data(), qsizetype(end - buffer.begin()));
}
#else
// A small system file's text up to its first zero byte (device-tree strings end in one), invalid UTF-8 replaced.
QString smallFileText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.read(4096);
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes).trimmed();
}

QString currentMachine()
{
    utsname names{};
    if (uname(&names) != 0)
        return {};
    return QString::fromUtf8(names.machine);
}

// The value of one key of an os-release file: shell-style, optionally quoted, with backslash escapes in quotes.
std::optional<QString> osReleaseValue(const QString &path, QLatin1String wanted)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(file.read(64 * 1024));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0 || QStringView(line).first(equals).trimmed() != wanted)
            continue;
        const QString raw = line.sliced(equals + 1).trimmed();
        if (raw.size() >= 2 && (raw.front() == QLatin1Char('"') || raw.front() == QLatin1Char('\''))
            && raw.back() == raw.front()) {
            QString value;
            const QString inner = raw.sliced(1, raw.size() - 2);
            for (qsizetype i = 0; i < inner.size(); ++i) {
                if (raw.front() == QLatin1Char('"') && inner[i] == QLatin1Char('\\') && i + 1 < inner.size())
                    ++i;
                value.append(inner[i]);
            }
            return value;
        }
        return raw;
    }
    return std::nullopt;
}
#endif

} // namespace

LocalSystemInfo::LocalSystemInfo(QString root, std::optional<QString> machine)
    : m_root(std::move(root))
{
#ifdef __APPLE__
    m_machine = machine.value_or(QString());
#else
    m_machine = machine ? *machine : currentMachine();
#endif
}

QString LocalSystemInfo::hardwareModel() const
{
#ifdef __APPLE__
    return sysctlText("hw.model");
#else
    const QString product = smallFileText(m_root + QStringLiteral("/sys/class/dmi/id/product_name"));
    if (!product.isEmpty())
        return product;
    return smallFileText(m_root + QStringLiteral("/proc/device-tree/model"));
#endif
}

bool LocalSystemInfo::appleSilicon() const
{
#ifdef __APPLE__
    // Asked of the system rather than of this process: under translation the process itself looks like Intel.
    int32_t value = 0;
    size_t size = sizeof(value);
    return sysctlbyname("hw.optional.arm64", &value, &size, nullptr, 0) == 0 && size == sizeof(value) && value == 1;
#else
    return m_machine == QLatin1String("aarch64") || m_machine == QLatin1String("arm64");
#endif
}

QString LocalSystemInfo::operatingSystemVersion() const
{
#ifdef __APPLE__
    return QStringLiteral("Version %1 (Build %2)")
        .arg(sysctlText("kern.osproductversion"), sysctlText("kern.osversion"));
#else
    for (const QString &path : {QStringLiteral("/etc/os-release"), QStringLiteral("/usr/lib/os-release")}) {
        if (const std::optional<QString> pretty = osReleaseValue(m_root + path, QLatin1String("PRETTY_NAME")))
            return *pretty;
    }
    return QStringLiteral("Linux");
#endif
}
