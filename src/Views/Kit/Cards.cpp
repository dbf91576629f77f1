/*
 * Builds the card widgets of the mode screens: a card that centres one content widget, square
 * tiles and application icons, section headers, recommendation rows, mode cards and a dashed card
 * for adding a mode. ModeCard puts its format tags and its button in a FitRow, which sets them on
 * one line when they fit and otherwise wraps the tags above a right-aligned button. An
 * application's icon is read from its bundle's Info.plist when possible, else taken from the
 * desktop theme, else drawn by an icon engine that renders each size on its first request and
 * keeps it.
 */
#include "Views/Kit/Cards.h"

#include "Model/Types/HostApp.h"
#include "Platform/PropertyList.h"
#include "Platform/Workspace.h"
#include "Views/Kit/ElidedLabel.h"
#include "Views/Kit/FormatTag.h"
#include "Views/Kit/Label.h"
#include "Views/Kit/PlainText.h"
#include "Views/Kit/Symbols.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIconEngine>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>

// --- Card -----------------------------------------------------------------------------------------------------------

Card::Card(QWidget *content, QWidget *parent) : CardSurface(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(14, 14, 14, 14);
    m_layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A null content leaves the layout empty; ModeCard passes null and fills the layout itself.
    if (content)
        setContent(content);
}

void Card::setContent(QWidget *content)
{
    // The card owns its content: the earlier widget is taken out of the layout and deleted.
    if (m_content) {
        m_layout->removeWidget(m_content);
        delete m_content;
    }
    m_content = content;
    // Centred vertically: the stretches share whatever height the row gives beyond the content's own.
    while (m_layout->count() > 0)
        delete m_layout->takeAt(0);
    // Taking and deleting the layout items leaves no widget behind (the content was removed
    // above), so after each call the layout holds exactly stretch, content, stretch.
    m_layout->addStretch(1);
    m_layout->addWidget(content);
    m_layout->addStretch(1);
}

// --- SymbolTile, AppIconView ----------------------------------------------------------------------------------------

SymbolTile::SymbolTile(const QString &symbol, const QColor &color, int size, QWidget *parent)
    : SquareWidget(size, parent), m_symbol(symbol), m_color(color)
{
    setFixedSize(size, size);
    // The tile ignores the mouse so presses reach the row or card beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

SymbolTile::SymbolTile(const QString &symbol, Theme::SystemColor color, int size, QWidget *parent)
    : SymbolTile(symbol, QColor(), size, parent)
{
    // The delegated constructor stored an invalid colour; color() prefers this system colour
    // whenever it is set.
    m_systemColor = color;
}

QColor SymbolTile::color() const
{
    // A system colour is looked up against the current palette on each paint, so the tile follows
    // a change between light and dark; otherwise the fixed colour is used.
    return m_systemColor ? Theme::color(*m_systemColor, palette()) : m_color;
}

void SymbolTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(0, 0, side(), side());
    const QColor base = color();
    // One colour, a little lighter at the top and a little deeper at the bottom.
    QLinearGradient gradient(tile.topLeft(), tile.bottomLeft());
    gradient.setColorAt(0, base.lighter(115));
    gradient.setColorAt(1, base.darker(106));
    QPainterPath shape;
    // Corners are rounded by 24% of the side: a 40 px tile gets a 9.6 px radius.
    shape.addRoundedRect(tile, 0.24 * side(), 0.24 * side());
    p.fillPath(shape, gradient);
    // The glyph is half the side and centred: in a 40 px tile it is 20 px wide at (10, 10).
    const qreal glyph = 0.5 * side();
    Symbols::paint(p, m_symbol, QRectF((side() - glyph) / 2, (side() - glyph) / 2, glyph, glyph), Qt::white);
}

AppIconView::AppIconView(const QIcon &image, int size, QWidget *parent) : SquareWidget(size, parent), m_image(image)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AppIconView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Stretched to the square whatever the image's own proportions.
    const qreal dpr = devicePixelRatioF();
    // The pixmap is asked for at the screen's pixel ratio, and the source rectangle is its full
    // size in device pixels, so whatever size the icon returns is scaled into the square.
    QPixmap pm = m_image.pixmap(QSize(side(), side()), dpr);
    p.drawPixmap(QRectF(0, 0, side(), side()), pm, QRectF(QPointF(0, 0), QSizeF(pm.size())));
}

// --- SectionHeader, RecRow ------------------------------------------------------------------------------------------

SectionHeader::SectionHeader(const QString &title, const std::optional<QString> &sub, QWidget *parent)
    : QWidget(parent), m_title(new Label({}, Theme::TextStyle::title3, this)),
      m_sub(new Label({}, Theme::TextStyle::callout, this))
{
    m_title->setStyle(Theme::TextStyle::title3, QFont::DemiBold);
    m_title->setWordWrap(true);
    m_sub->setTone(Label::Tone::secondary);
    m_sub->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_title);
    layout->addWidget(m_sub);
    setTexts(title, sub);
}

void SectionHeader::setTexts(const QString &title, const std::optional<QString> &sub)
{
    m_title->setText(title);
    m_sub->setText(sub.value_or(QString()));
    // An absent subtitle hides its label, while an empty string keeps the label shown.
    m_sub->setVisible(sub.has_value());
}

RecRow::RecRow(QWidget *tile, const QString &title, const QString &detail, const QString &value,
               const QString &action, std::function<void()> onAction, QWidget *parent)
    : QWidget(parent), m_title(new Label(title, Theme::TextStyle::body, this)), m_detail(new ElidedLabel(detail, this)),
      m_value(new Label(value, Theme::TextStyle::body, this)),
      m_button(new QPushButton(PlainText::forMnemonic(action), this))
{
    m_title->setStyle(Theme::TextStyle::body, QFont::Medium);
    m_title->setWordWrap(true);
    m_detail->setStyle(Theme::TextStyle::callout);
    m_detail->setSecondary(true);
    m_detail->setMaxLines(2);
    m_value->setStyle(Theme::TextStyle::body, QFont::DemiBold);
    m_button->setAutoDefault(false);
    m_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The same button stands on every recommendation; its description says which one it acts on.
    m_button->setAccessibleDescription(title);
    // The callback is moved into the slot; a null function leaves the button doing nothing when
    // clicked.
    connect(m_button, &QPushButton::clicked, this, [onAction = std::move(onAction)] {
        if (onAction)
            onAction();
    });

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(12);
    // The tile is reparented into the row, which from then on owns it.
    tile->setParent(this);
    row->addWidget(tile, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(m_value, 0, Qt::AlignVCenter);
    row->addWidget(m_button, 0, Qt::AlignVCenter);
}

// --- FitRow ---------------------------------------------------------------------------------------------------------

namespace {
// Space between neighbouring tags, and between wrapped lines of tags.
constexpr int tagSpacing = 4;
// The least space left between the last tag and the button when all share one line.
constexpr int minGap = 8;
// Space between the wrapped tags and the button placed below them.
constexpr int lineSpacing = 8;
} // namespace

FitRow::FitRow(const QList<QWidget *> &tags, QWidget *button, QWidget *parent)
    : QWidget(parent), m_tags(tags), m_button(button)
{
    // The row owns its tags and button and places them itself, with no layout; its height depends
    // on its width, hence height-for-width in the policy.
    for (QWidget *tag : m_tags)
        tag->setParent(this);
    m_button->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The tags' preferred widths plus the gaps between them: tags of 40, 50 and 30 px give 120 + 2 × 4
// = 128.
int FitRow::tagsWidth() const
{
    int width = 0;
    for (QWidget *tag : m_tags)
        width += tag->sizeHint().width();
    if (!m_tags.isEmpty())
        width += tagSpacing * int(m_tags.size() - 1);
    return width;
}

bool FitRow::fitsOnOneLine(int width) const
{
    // With no tags the button alone counts as fitting, even when it is wider than the row.
    if (m_tags.isEmpty())
        return true;
    // With the tags above (128) and an 80 px button, the line needs 128 + 8 + 80 = 216 px, so it
    // fits at 216 and wraps at 215.
    return tagsWidth() + minGap + m_button->sizeHint().width() <= width;
}

// Lays tags left to right and starts a new line when a tag would pass `width`, but never before a
// line's first tag, so a tag wider than the row overflows instead of leaving an empty line. With
// `apply` false it only measures; it returns the height of the tag block. At width 100 with tags
// 40, 50, 30 (all 20 high): 0 and 44 fit, the third would end at 128 and wraps to y = 24, so the
// result is 44.
int FitRow::placeTags(int width, int top, bool apply) const
{
    int x = 0;
    int y = top;
    int lineHeight = 0;
    for (QWidget *tag : m_tags) {
        const QSize size = tag->sizeHint();
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += lineHeight + tagSpacing;
            lineHeight = 0;
        }
        if (apply)
            tag->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + tagSpacing;
        lineHeight = qMax(lineHeight, size.height());
    }
    return y + lineHeight - top;
}

int FitRow::heightForWidth(int width) const
{
    const int buttonHeight = m_button->sizeHint().height();
    // On one line the row is as tall as its tallest piece; wrapped, it is the tag block, the line
    // gap and the button: 44 + 8 + 24 = 76 for a 24 px button.
    if (fitsOnOneLine(width)) {
        int tagHeight = 0;
        for (QWidget *tag : m_tags)
            tagHeight = qMax(tagHeight, tag->sizeHint().height());
        return qMax(tagHeight, buttonHeight);
    }
    return placeTags(width, 0, false) + lineSpacing + buttonHeight;
}

QSize FitRow::sizeHint() const
{
    // The preferred width is the one at which everything fits on one line.
    const int width = tagsWidth() + (m_tags.isEmpty() ? 0 : minGap) + m_button->sizeHint().width();
    return {width, heightForWidth(width)};
}

QSize FitRow::minimumSizeHint() const
{
    // The minimum is the widest single piece, the narrowest width at which no tag or button
    // overflows; its height is that of the wrapped arrangement at that width.
    int widest = m_button->sizeHint().width();
    for (QWidget *tag : m_tags)
        widest = qMax(widest, tag->sizeHint().width());
    return {widest, heightForWidth(widest)};
}

bool FitRow::event(QEvent *event)
{
    // A badge or the button changed its size (a new language): measure again.
    if (event->type() == QEvent::LayoutRequest) {
        // updateGeometry tells the enclosing layout that the hints changed; arrange then places
        // the children, since no layout of the row's own would do it.
        updateGeometry();
        arrange();
    }
    return QWidget::event(event);
}

void FitRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Every new width may switch between one line and wrapped, so the children are placed again.
    arrange();
}

void FitRow::arrange()
{
    const int width = this->width();
    const QSize button = m_button->sizeHint();
    if (fitsOnOneLine(width)) {
        // On one line the pieces are centred vertically in the row's height, but never in less
        // than the button's height, and the button is pushed to the right edge.
        const int height = qMax(button.height(), this->height());
        int x = 0;
        for (QWidget *tag : m_tags) {
            const QSize size = tag->sizeHint();
            tag->setGeometry(QRect(QPoint(x, (height - size.height()) / 2), size));
            x += size.width() + tagSpacing;
        }
        m_button->setGeometry(QRect(QPoint(width - button.width(), (height - button.height()) / 2), button));
        return;
    }
    const int tagsHeight = placeTags(width, 0, true);
    // Wrapped, the tags fill the top and the button sits at the right edge below them.
    m_button->setGeometry(QRect(QPoint(width - button.width(), tagsHeight + lineSpacing), button));
}

// --- ModeCard -------------------------------------------------------------------------------------------------------

ModeCard::ModeCard(Fields fields, QWidget *parent) : Card(nullptr, parent), m_fields(std::move(fields))
{
    auto *stack = new QWidget;
    stack->setMinimumHeight(150);
    auto *column = new QVBoxLayout(stack);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    // The icon is optional; it ignores the mouse so a press on it opens the card.
    if (m_fields.icon) {
        m_fields.icon->setParent(stack);
        m_fields.icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        top->addWidget(m_fields.icon, 0, Qt::AlignVCenter);
    }
    top->addStretch(1);
    m_badge = new Label(m_fields.badge, Theme::TextStyle::caption, stack);
    // With a tint the badge is demi-bold in that colour; without one it is plain secondary text.
    if (m_fields.badgeTint) {
        m_badge->setStyle(Theme::TextStyle::caption, QFont::DemiBold);
        m_badge->setTint(m_fields.badgeTint);
    } else {
        m_badge->setTone(Label::Tone::secondary);
    }
    top->addWidget(m_badge, 0, Qt::AlignVCenter);
    column->addLayout(top);

    m_title = new Label(m_fields.title, Theme::TextStyle::headline, stack);
    m_title->setWordWrap(true);
    column->addWidget(m_title);

    m_text = new Label(m_fields.text, Theme::TextStyle::callout, stack);
    m_text->setTone(Label::Tone::secondary);
    m_text->setWordWrap(true);
    column->addWidget(m_text);

    column->addStretch(1);

    QList<QWidget *> tags;
    for (PluginFormat format : m_fields.formats) {
        auto *tag = new FormatTag(format, true, false);
        m_tags.append(tag);
        tags.append(tag);
    }
    // The button is made without a parent; FitRow reparents it into the bottom row.
    m_button = new QPushButton(PlainText::forMnemonic(m_fields.primary));
    m_button->setAutoDefault(false);
    m_button->setEnabled(!m_fields.primaryDisabled);
    m_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_button->setAccessibleDescription(m_fields.title);
    // The callback is read from m_fields at click time; a null one makes the click do nothing.
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_fields.onPrimary)
            m_fields.onPrimary();
    });
    m_bottom = new FitRow(tags, m_button, stack);
    column->addWidget(m_bottom);

    // The content keeps to the top: the stretch above the bottom row takes the height a taller neighbour gives.
    cardLayout()->setContentsMargins(14, 14, 14, 14);
    // Card's own stretches are removed so the stack, given stretch 1, fills the card's height and
    // keeps its content at the top instead of being centred.
    while (cardLayout()->count() > 0)
        delete cardLayout()->takeAt(0);
    cardLayout()->addWidget(stack, 1);

    // The card opens its mode from the keyboard too: it is a Tab stop before its button, named by its title.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(m_fields.title);
    setAccessibleDescription(m_fields.text);
    // Tab reaches the card first, then its button.
    setTabOrder(this, m_button);
}

void ModeCard::open()
{
    if (m_fields.onOpen)
        m_fields.onOpen();
}

void ModeCard::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Return, Enter and Space open the card only when it has something to open; otherwise the key
    // goes on to Card.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && m_fields.onOpen) {
        event->accept();
        open();
        return;
    }
    Card::keyPressEvent(event);
}

void ModeCard::mousePressEvent(QMouseEvent *event)
{
    // Only a left press arms the card; the press is accepted so its release comes back here.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void ModeCard::mouseReleaseEvent(QMouseEvent *event)
{
    // The card opens only on a left release inside it after a left press on it, so dragging off
    // the card before letting go cancels; a press on the button goes to the button, not here.
    const bool opens = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (opens)
        open();
}

// --- NewModeCard ----------------------------------------------------------------------------------------------------

namespace {

// The "plus" on a faint disc of the tint colour.
class PlusBadge : public QWidget {
public:
    explicit PlusBadge(QWidget *parent) : QWidget(parent)
    {
        // 34 px square: the 18 px plus at (8, 8) leaves 8 px on each side, so it sits centred on
        // the disc.
        setFixedSize(34, 34);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor disc = palette().color(QPalette::Highlight);
        // The disc is the highlight colour at 15% opacity; the plus is drawn in the full colour.
        disc.setAlphaF(0.15f);
        p.setPen(Qt::NoPen);
        p.setBrush(disc);
        p.drawEllipse(QRectF(0, 0, 34, 34));
        Symbols::paint(p, QStringLiteral("plus"), QRectF(8, 8, 18, 18), palette().color(QPalette::Highlight));
    }
};

} // namespace

NewModeCard::NewModeCard(const QString &title, const QString &hint, std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent), m_title(new Label(title, Theme::TextStyle::headline, this)),
      m_hint(new Label(hint, Theme::TextStyle::callout, this))
{
    // As a QAbstractButton the card emits clicked on a mouse release inside it and on the
    // keyboard's activation, and takes Tab focus.
    setMinimumHeight(178);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    setAccessibleDescription(hint);
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);
    m_hint->setAlignment(Qt::AlignHCenter);
    m_hint->setWordWrap(true);
    m_hint->setTone(Label::Tone::secondary);
    // The labels let the mouse through so a press on the text still reaches the button.
    for (QWidget *child : {static_cast<QWidget *>(m_title), static_cast<QWidget *>(m_hint)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    column->addStretch(1);
    column->addWidget(new PlusBadge(this), 0, Qt::AlignHCenter);
    column->addWidget(m_title);
    column->addWidget(m_hint);
    column->addStretch(1);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

void NewModeCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor line = Theme::separator(palette());
    // The separator's opacity is tripled and capped at 255: an alpha of 40 becomes 120, one of 100
    // becomes 255.
    line.setAlpha(qMin(255, line.alpha() * 3));
    QPen pen(line, 1);
    // At a 1 px pen the dashes are 5 px long with 4 px gaps.
    pen.setDashPattern({5, 4});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The rectangle is inset by half a pixel so the 1 px line falls on whole pixels instead of
    // blurring across two.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
}

// --- Icons ----------------------------------------------------------------------------------------------------------

namespace AppIcons {

namespace {

// An icon drawn at whatever size is asked for, when it is first asked for: drawing every size up front cost the
// start of the program a few milliseconds for sizes rarely shown.
class DrawnIconEngine : public QIconEngine {
public:
    using Draw = void (*)(QPainter &, const QRectF &);
    explicit DrawnIconEngine(Draw draw) : m_draw(draw) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // Normal and active icons are drawn straight onto the painter as vectors; disabled and
        // selected ones come from the generated pixmap.
        if (mode != QIcon::Normal && mode != QIcon::Active) {
            painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
            return;
        }
        painter->save();
        draw(*painter, rect);
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        // Pixmaps are kept per mode and size and the state is ignored; each new size or mode adds
        // one entry, and later requests for it return the same pixmap.
        for (const Drawn &drawn : std::as_const(m_drawn)) {
            if (drawn.mode == mode && drawn.pixmap.size() == size)
                return drawn.pixmap;
        }
        QPixmap pixmap(size);
        if (mode == QIcon::Normal || mode == QIcon::Active) {
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            draw(p, QRect(QPoint(0, 0), size));
        } else {
            // Greyed or selected as the style shows any other icon so.
            const QPixmap normal = this->pixmap(size, QIcon::Normal, QIcon::Off);
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            pixmap = QApplication::style()->generatedIconPixmap(mode, normal, &option);
        }
        m_drawn.append({mode, pixmap});
        return pixmap;
    }

    // A drawn icon has every size, so the size asked for is the size given.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }

    // Window systems pick the window's icon from the sizes an icon says it has.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {{16, 16}, {32, 32}, {64, 64}, {128, 128}, {256, 256}};
    }

    // The copy keeps the drawing function and the pixmaps drawn so far.
    QIconEngine *clone() const override { return new DrawnIconEngine(*this); }

private:
    // The picture in the largest square centred in `rect`.
    void draw(QPainter &painter, const QRect &rect) const
    {
        painter.setRenderHint(QPainter::Antialiasing);
        // Non-square rectangles are drawn in their largest centred square: a 64 × 48 rectangle
        // draws a 48 px square 8 px in from its left.
        const qreal side = std::min(rect.width(), rect.height());
        const QPointF corner(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2);
        m_draw(painter, QRectF(corner, QSizeF(side, side)));
    }

    struct Drawn {
        QIcon::Mode mode;
        QPixmap pixmap;
    };
    Draw m_draw;
    QList<Drawn> m_drawn;
};

// A grey tile with a note, for an application whose own icon cannot be read where the desktop's theme has no
// generic one either.
QIcon genericApplication()
{
    // A function-local static, so every call shares one engine and its cache; the lambda captures
    // nothing and so converts to the Draw function pointer.
    static const QIcon icon(new DrawnIconEngine([](QPainter &p, const QRectF &square) {
        // Coordinates are in 64ths of the square: at 64 px the tile runs from 4 to 60 with a 13 px
        // radius, and the 28 px note at 18 is centred.
        const qreal unit = square.width() / 64;
        const QRectF tile(square.x() + 4 * unit, square.y() + 4 * unit, 56 * unit, 56 * unit);
        QLinearGradient g(tile.topLeft(), tile.bottomLeft());
        g.setColorAt(0, QColor(170, 170, 176));
        g.setColorAt(1, QColor(120, 120, 128));
        QPainterPath shape;
        shape.addRoundedRect(tile, 13 * unit, 13 * unit);
        p.fillPath(shape, g);
        Symbols::paint(p, QStringLiteral("music.note"),
                       QRectF(square.x() + 18 * unit, square.y() + 18 * unit, 28 * unit, 28 * unit), Qt::white);
    }));
    return icon;
}

} // namespace

QIcon forFile(const QString &path)
{
    // A bundle names its icon file in Info.plist; it can be read here when it is in a format Qt knows.
    if (const auto info = PropertyList::readDictionary(path + QStringLiteral("/Contents/Info.plist"))) {
        const QString name = info->value(QStringLiteral("CFBundleIconFile")).toString();
        // A name containing a slash is refused, so the file looked for stays inside Resources.
        if (!name.isEmpty() && !name.contains(QLatin1Char('/'))) {
            const QString resources = path + QStringLiteral("/Contents/Resources/");
            // The name is tried as written, then with .icns and .png added; the first image that
            // reads without error is used.
            for (const QString &candidate : {name, name + QStringLiteral(".icns"), name + QStringLiteral(".png")}) {
                QImageReader reader(resources + candidate);
                if (reader.canRead()) {
                    const QImage image = reader.read();
                    if (!image.isNull())
                        return QIcon(QPixmap::fromImage(image));
                }
            }
        }
    }
    const QIcon generic = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    // When no bundle icon can be read, the theme's generic executable icon is used, and the drawn
    // tile only when the theme has none.
    return generic.isNull() ? genericApplication() : generic;
}

QIcon application()
{
    static const QIcon icon(new DrawnIconEngine([](QPainter &p, const QRectF &square) {
        if (square.width() < 24) {
            // Small sizes (a title bar, a tray) get their own drawing on a 16-pixel grid: scaled down, the large
            // one's thin lines fall between pixels and blur. The tile fills the square; edges sit on whole pixels,
            // the outline's 1-pixel line on half ones.
            p.save();
            p.translate(square.topLeft());
            // One grid unit per pixel at 16 px; at 20 px each unit is 1.25 px.
            p.scale(square.width() / 16, square.width() / 16);
            QPainterPath tile;
            tile.addRoundedRect(QRectF(0, 0, 16, 16), 3.5, 3.5);
            p.fillPath(tile, Theme::brandViolet());
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawRoundedRect(QRectF(3, 3, 10, 4), 2, 2);
            p.setBrush(Theme::brandViolet());
            p.drawEllipse(QPointF(11, 5), 1.25, 1.25);
            p.setPen(QPen(Qt::white, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(3.5, 9.5, 9, 3), 1.5, 1.5);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(5.5, 11), 1.25, 1.25);
            p.restore();
            return;
        }
        // At 256 px the tile is inset 15.36 px on each side, leaving 225.28 px, rounded by 23%
        // (about 51.8 px), with a glyph of 58% (about 130.7 px) at its centre.
        const qreal inset = square.width() * 0.06;
        const QRectF tile = square.adjusted(inset, inset, -inset, -inset);
        QLinearGradient g(tile.topLeft(), tile.bottomLeft());
        g.setColorAt(0, Theme::brandViolet().lighter(120));
        g.setColorAt(1, Theme::brandViolet().darker(115));
        QPainterPath shape;
        shape.addRoundedRect(tile, tile.width() * 0.23, tile.width() * 0.23);
        p.fillPath(shape, g);
        const qreal glyph = tile.width() * 0.58;
        Symbols::paint(p, QStringLiteral("switch.2"),
                       QRectF(tile.center().x() - glyph / 2, tile.center().y() - glyph / 2, glyph, glyph), Qt::white);
    }));
    return icon;
}

} // namespace AppIcons

QWidget *modeIcon(const PluginMode &mode, int size, const Workspace &workspace)
{
    // When the host application is found, its own icon is shown; otherwise a slider tile in the
    // mode's colour stands in.
    if (const std::optional<HostApp> host = HostApp::find(workspace, mode.appID))
        return new AppIconView(AppIcons::forFile(host->url), size);
    return new SymbolTile(QStringLiteral("slider.horizontal.3"), Theme::modeColor(mode.colorIndex), size);
}

QWidget *sibeliusIcon(int size, const Workspace &workspace)
{
    // The same choice for Sibelius: its application's icon when found, else an indigo tile with a
    // note list.
    if (const std::optional<HostApp> host = HostApp::sibelius(workspace))
        return new AppIconView(AppIcons::forFile(host->url), size);
    return new SymbolTile(QStringLiteral("music.note.list"), Theme::SystemColor::indigo, size);
}
