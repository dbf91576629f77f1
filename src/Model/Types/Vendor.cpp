#include "Model/Types/Vendor.h"

#include "Platform/TextRules.h"
#include "Platform/Workspace.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace Vendor {
namespace {

bool isAscii(QStringView text)
{
    for (const QChar c : text) {
        // Every UTF-16 unit of a non-ASCII character, surrogates included, is 0x80 or more, so one
        // look per unit decides.
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

char32_t firstScalar(QStringView cluster)
{
    // A surrogate pair gives its scalar. A lone surrogate gives its own unit and an empty cluster
    // gives 0, neither of them a letter or number.
    if (cluster.size() >= 2 && cluster[0].isHighSurrogate() && cluster[1].isLowSurrogate())
        return QChar::surrogateToUcs4(cluster[0], cluster[1]);
    return cluster.isEmpty() ? 0 : cluster[0].unicode();
}

// Calls `visit` with each user-perceived character (grapheme cluster) of the text. ASCII text splits per code
// unit: its only multi-unit cluster, CR LF, is neither a letter nor a number, so nothing can tell the difference.
template <typename Visit>
void forEachCharacter(const QString &text, Visit visit)
{
    if (isAscii(text)) {
        for (qsizetype i = 0; i < text.size(); ++i)
            visit(QStringView(text).sliced(i, 1));
        return;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // toNextBoundary() returns -1 after the last boundary, which ends the loop; start holds the
    // previous boundary.
    for (qsizetype end = finder.toNextBoundary(); end > start; end = finder.toNextBoundary()) {
        visit(QStringView(text).sliced(start, end - start));
        start = end;
    }
}

// Letters in the Unicode sense include the circled and squared Latin letters, which are symbols by category.
bool isLetterOrNumber(char32_t c)
{
    return QChar::isLetterOrNumber(c) || (c >= 0x24B6 && c <= 0x24E9) || (c >= 0x1F130 && c <= 0x1F149)
           || (c >= 0x1F150 && c <= 0x1F169) || (c >= 0x1F170 && c <= 0x1F189);
}

bool isNumberOrX(QStringView character)
{
    // Only a lower-case x counts, as keys are lower-cased. A cluster counts as a number by its
    // first scalar, so a digit with a combining mark still does.
    return character == QLatin1String("x") || QChar::isNumber(firstScalar(character));
}

// "fx", "fx2", "fx1x2": effect-numbering words, not vendors.
bool isEffectNumbering(const QString &key)
{
    // Traces: "fx2" and "fx1x2" are effect numbering and "fxa" is not. "fx" alone is too, as an
    // empty rest leaves onlyNumbers true.
    if (key.size() < 2 || key[0] != QLatin1Char('f') || key[1] != QLatin1Char('x'))
        return false;
    bool onlyNumbers = true;
    forEachCharacter(key.mid(2), [&onlyNumbers](QStringView character) {
        onlyNumbers = onlyNumbers && isNumberOrX(character);
    });
    return onlyNumbers;
}

// The key of an ASCII text, written to `out` (room for text.size() units); returns its length.
qsizetype writeAsciiKey(QStringView text, char16_t *out)
{
    qsizetype length = 0;
    for (const QChar c : text) {
        char16_t u = c.unicode();
        // For example, "Big-Sound 2" writes "bigsound2", 9 of its 11 units.
        if (u >= u'A' && u <= u'Z')
            u = char16_t(u + (u'a' - u'A'));
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9'))
            out[length++] = u;
    }
    return length;
}

// Calls `use` with the key of `text`. Vendor texts are short and mostly ASCII: their key is built on the stack, as
// display names are derived for every plug-in each time a list is grouped by vendor.
template <typename Use>
auto withKey(QStringView text, Use use)
{
    constexpr qsizetype stackLength = 64;
    // An ASCII key is never longer than its text, so a text of at most 64 ASCII units fits the
    // buffer. Anything else goes through key(), which allocates its result.
    if (text.size() > stackLength || !isAscii(text))
        return use(key(text.toString()));
    char16_t buffer[stackLength];
    const qsizetype length = writeAsciiKey(text, buffer);
    // The key only borrows the buffer, as any QString::fromRawData text does, so `use` must not
    // return or keep the key or a copy of it beyond the call.
    return use(QString::fromRawData(reinterpret_cast<const QChar *>(buffer), length));
}

QString withFirstCharacterUpperCased(const QString &text)
{
    if (text.isEmpty())
        return text;
    qsizetype firstLength = 1;
    if (!isAscii(text)) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        // The whole first cluster is upper-cased, so a letter with a combining mark changes as one
        // unit. max guards against a first boundary of -1 or 0.
        firstLength = std::max<qsizetype>(1, finder.toNextBoundary());
    }
    return text.first(firstLength).toUpper() + text.sliced(firstLength);
}

// Copyright texts are written by people: the patterns follow the platform's regular expressions, where "\s",
// "\d" and "\b" know every Unicode space (a no-break space after "©" is common) and "." and "$" know every line
// terminator. Each thread compiles its own copy; only the copyright fallback of a scan uses them.
const QRegularExpression &icuExpression(int which)
{
    static const QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    thread_local const QRegularExpression notice(QStringLiteral("(*ANY)(©|\\([cC]\\)|Copyright)[\\s©,0-9-]*"),
                                                 options);
    thread_local const QRegularExpression tail(
        QStringLiteral("(*ANY)\\s*(,|\\.|\\s(GmbH|Inc|Ltd|LLC|AG|All rights)\\b).*$"), options);
    return which == 0 ? notice : tail;
}

// "Copyright © 2021 Acme Audio Ltd. All rights reserved." names "Acme Audio".
QString copyrightHolder(const QString &text)
{
    if (text.isEmpty())
        return {};
    // The notice pattern takes the mark together with the spaces, years, commas and hyphens after
    // it: in "(c) 2020 Foo Bar Inc. All rights" the holder starts at "Foo".
    const QRegularExpressionMatch notice = icuExpression(0).match(text);
    if (!notice.hasMatch())
        return {};
    QString holder = text.sliced(notice.capturedEnd(0));
    // The tail goes from the first comma, period, or space before GmbH, Inc, Ltd, LLC, AG or "All
    // rights": here " Inc. All rights", leaving "Foo Bar". A name with its own comma is cut there
    // too.
    holder.replace(icuExpression(1), QString());
    return trimSpacesAndTabs(holder);
}

} // namespace

const QSet<QString> &generic()
{
    // These are in key form. The empty key means that a text with no letter or number names no
    // vendor.
    static const QSet<QString> keys{
        QStringLiteral("musicdevice"), QStringLiteral("synth"),     QStringLiteral("vst3"),
        QStringLiteral("vst"),         QStringLiteral("aaxplugin"), QStringLiteral("component"),
        QStringLiteral("mycompany"),   QStringLiteral("audiounit"), QStringLiteral("plugin"),
        QString(),
    };
    return keys;
}

const QHash<QString, QString> &names()
{
    // Rows are keyed by key() forms, so a new row needs its key lower-case with only letters and
    // digits, or no lookup reaches it. Several spellings may share one display name.
    static const QHash<QString, QString> table{
        {QStringLiteral("uaudio"), QStringLiteral("Universal Audio")},
        {QStringLiteral("pluginalliance"), QStringLiteral("Plugin Alliance")},
        {QStringLiteral("wavesaudio"), QStringLiteral("Waves")},
        {QStringLiteral("soundtoys"), QStringLiteral("Soundtoys")},
        {QStringLiteral("fabfilter"), QStringLiteral("FabFilter")},
        {QStringLiteral("avid"), QStringLiteral("Avid")},
        {QStringLiteral("unfilteredaudio"), QStringLiteral("Unfiltered Audio")},
        {QStringLiteral("tokyodawnlabs"), QStringLiteral("Tokyo Dawn Labs")},
        {QStringLiteral("safaripedals"), QStringLiteral("Safari Pedals")},
        {QStringLiteral("acusticaudio"), QStringLiteral("Acustica Audio")},
        {QStringLiteral("acusticaaudio"), QStringLiteral("Acustica Audio")},
        {QStringLiteral("spitfireaudio"), QStringLiteral("Spitfire Audio")},
        {QStringLiteral("ssl"), QStringLiteral("SSL")},
        {QStringLiteral("wizoo"), QStringLiteral("AIR Music")},
        {QStringLiteral("nativeinstruments"), QStringLiteral("Native Instruments")},
        {QStringLiteral("mcdsp"), QStringLiteral("McDSP")},
        {QStringLiteral("bettermaker"), QStringLiteral("Bettermaker")},
        {QStringLiteral("pulsar"), QStringLiteral("Pulsar Audio")},
        {QStringLiteral("soundtheory"), QStringLiteral("Soundtheory")},
        {QStringLiteral("valhalladsp"), QStringLiteral("Valhalla DSP")},
        {QStringLiteral("steinberg"), QStringLiteral("Steinberg")},
        {QStringLiteral("relabdevelopment"), QStringLiteral("Relab")},
        {QStringLiteral("apple"), QStringLiteral("Apple")},
        {QStringLiteral("kitplugins"), QStringLiteral("Kit Plugins")},
        {QStringLiteral("audiomovers"), QStringLiteral("Audiomovers")},
        {QStringLiteral("splice"), QStringLiteral("Splice")},
        {QStringLiteral("tbproaudio"), QStringLiteral("TBProAudio")},
        {QStringLiteral("soundradix"), QStringLiteral("Sound Radix")},
        {QStringLiteral("ikmultimedia"), QStringLiteral("IK Multimedia")},
        {QStringLiteral("xfer"), QStringLiteral("Xfer Records")},
        {QStringLiteral("sonnox"), QStringLiteral("Sonnox")},
        {QStringLiteral("adptr"), QStringLiteral("ADPTR Audio")},
        {QStringLiteral("adptraudio"), QStringLiteral("ADPTR Audio")},
        {QStringLiteral("blacksaltaudio"), QStringLiteral("Black Salt Audio")},
        {QStringLiteral("audiofutures"), QStringLiteral("Audio Futures")},
        {QStringLiteral("izotope"), QStringLiteral("iZotope")},
        {QStringLiteral("oeksound"), QStringLiteral("oeksound")},
        {QStringLiteral("siraudiotools"), QStringLiteral("Sir Audio Tools")},
        {QStringLiteral("eventide"), QStringLiteral("Eventide")},
        {QStringLiteral("sonible"), QStringLiteral("sonible")},
        {QStringLiteral("arturia"), QStringLiteral("Arturia")},
        {QStringLiteral("uvisoundsource"), QStringLiteral("UVI")},
        {QStringLiteral("celemony"), QStringLiteral("Celemony")},
        {QStringLiteral("thxltd"), QStringLiteral("THX")},
        {QStringLiteral("spl"), QStringLiteral("SPL")},
        {QStringLiteral("kush"), QStringLiteral("Kush Audio")},
        {QStringLiteral("mixland"), QStringLiteral("Mixland")},
        {QStringLiteral("kiive"), QStringLiteral("Kiive Audio")},
        {QStringLiteral("dynassist"), QStringLiteral("DynAssist")},
        {QStringLiteral("louderthanliftoff"), QStringLiteral("Louder Than Liftoff")},
        {QStringLiteral("noteperformer"), QStringLiteral("NotePerformer")},
        {QStringLiteral("slatedigital"), QStringLiteral("Slate Digital")},
        {QStringLiteral("korneff"), QStringLiteral("Korneff Audio")},
        {QStringLiteral("korneffaudio"), QStringLiteral("Korneff Audio")},
        {QStringLiteral("rupertnevedesigns"), QStringLiteral("Rupert Neve Designs")},
        {QStringLiteral("dmitrysches"), QStringLiteral("Dmitry Sches")},
        {QStringLiteral("chrishein"), QStringLiteral("Chris Hein")},
    };
    return table;
}

const QHash<QString, QString> &managers()
{
    // Keyed by display names as names() spells them and matched case-sensitively. The values are
    // application identifiers for Workspace::applicationPath, and two names share one.
    static const QHash<QString, QString> table{
        {QStringLiteral("Waves"), QStringLiteral("com.WavesAudio.central")},
        {QStringLiteral("Native Instruments"), QStringLiteral("com.native-instruments.nativeaccess2")},
        {QStringLiteral("Universal Audio"), QStringLiteral("com.uaudio.ua-connect")},
        {QStringLiteral("Spitfire Audio"), QStringLiteral("com.spitfireaudio.spitfireaudio")},
        {QStringLiteral("Arturia"), QStringLiteral("com.Arturia.ArturiaSoftwareCenter")},
        {QStringLiteral("IK Multimedia"), QStringLiteral("com.ikmultimedia.productmanager")},
        {QStringLiteral("SSL"), QStringLiteral("com.solidstatelogic.downloadmanager")},
        {QStringLiteral("UVI"), QStringLiteral("net.uvi.UVIPortal")},
        {QStringLiteral("Avid"), QStringLiteral("com.avid.link")},
        {QStringLiteral("AIR Music"), QStringLiteral("com.avid.link")},
        {QStringLiteral("Steinberg"), QStringLiteral("net.steinberg.elicenser.SteinbergDownloadAssistant")},
    };
    return table;
}

QString key(const QString &text)
{
    // Non-ASCII text takes the general rule. For ASCII, both ways keep exactly a to z and 0 to 9.
    if (!isAscii(text))
        return keyByGeneralRule(text);
    // Only ASCII letters and digits are letters or numbers among ASCII characters, and lower-casing changes only
    // the letters A to Z.
    QString result(text.size(), Qt::Uninitialized);
    // The string holds text.size() units, which is enough for the key, and resize cuts it to the
    // key's length.
    result.resize(writeAsciiKey(text, reinterpret_cast<char16_t *>(result.data())));
    return result;
}

QString keyByGeneralRule(const QString &text)
{
    // Lower-casing comes before the split into clusters and may change the length. A cluster is
    // kept whole when its first scalar is a letter or number, so a combining mark stays with its
    // letter.
    const QString lower = text.toLower();
    QString result;
    result.reserve(lower.size());
    forEachCharacter(lower, [&result](QStringView character) {
        if (isLetterOrNumber(firstScalar(character)))
            result.append(character);
    });
    return result;
}

bool namesNoVendor(const QString &key)
{
    // A look at each of the ten generic keys is cheaper than hashing the key: most differ in length.
    static const QStringList genericKeys(generic().cbegin(), generic().cend());
    return std::any_of(genericKeys.cbegin(), genericKeys.cend(), [&key](const QString &g) { return g == key; })
           || isEffectNumbering(key);
}

QString displayName(const QString &raw)
{
    // The order is: no vendor, then the table, then the raw text itself with its first character
    // upper-cased and its spacing kept. For example, "my company" gives an empty name and "deep
    // sound" gives "Deep sound".
    return withKey(raw, [&raw](const QString &key) {
        if (namesNoVendor(key))
            return QString();
        const auto row = names().constFind(key);
        if (row != names().constEnd())
            return row.value();
        return withFirstCharacterUpperCased(raw);
    });
}

QString displayName(const QList<PluginItem> &copies)
{
    // The first copy, in list order, whose vendor has a display name wins. An empty list, or no
    // such copy, gives an empty name.
    for (const PluginItem &item : copies) {
        QString name = displayName(item.vendor);
        if (!name.isEmpty())
            return name;
    }
    return {};
}

bool hasDisplayName(QStringView raw)
{
    // A display name is empty only when the key names no vendor; a key that is not in the table still shows.
    return !withKey(raw, namesNoVendor);
}

std::optional<QString> fromIdentifier(const QString &identifier)
{
    const QStringView piece = identifierPiece(QStringView(identifier));
    if (!hasDisplayName(piece))
        return std::nullopt;
    // The identifier itself is returned when its piece spans all of it, which saves a copy.
    return piece.size() == identifier.size() ? identifier : piece.toString();
}

QString raw(const InfoTexts &texts)
{
    if (auto vendor = fromIdentifier(texts.identifier))
        return *vendor;
    for (const QString *text : {&texts.copyright, &texts.getInfo}) {
        QString holder = copyrightHolder(*text);
        if (!holder.isEmpty())
            return holder;
    }
    return identifierPiece(QStringView(texts.identifier)).toString();
}

QString raw(const QVariantMap &infoPlist)
{
    const auto text = [&infoPlist](const char *key) {
        const QVariant value = infoPlist.value(QLatin1String(key));
        // A missing key or a value of another type reads as an empty text.
        return value.typeId() == QMetaType::QString ? value.toString() : QString();
    };
    return raw(InfoTexts{text("CFBundleIdentifier"), text("NSHumanReadableCopyright"), text("CFBundleGetInfoString")});
}

std::optional<QString> manager(const QString &displayName, const Workspace &workspace)
{
    // Nothing for a display name without a manager; otherwise whatever applicationPath answers for
    // its identifier.
    const auto row = managers().constFind(displayName);
    if (row == managers().constEnd())
        return std::nullopt;
    return workspace.applicationPath(row.value());
}

} // namespace Vendor
