#include "canbench/look/framecelldelegate.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QStyle>

namespace {

// Enough for every word of the frame columns; a table with other texts starts afresh.
constexpr qsizetype kMaxPrepared = 256;

// Where a box of the given size sits in the rect, as QStyle::alignedRect places it.
QPoint alignedTopLeft(const QRect& rect, Qt::Alignment alignment, int width, int height)
{
    int x = rect.x();
    int y = rect.y();
    if (alignment & Qt::AlignHCenter)
        x += rect.width() / 2 - width / 2;
    else if (alignment & Qt::AlignRight)
        x += rect.width() - width;
    if (alignment & Qt::AlignVCenter)
        y += rect.height() / 2 - height / 2;
    else if (alignment & Qt::AlignBottom)
        y += rect.height() - height;
    return {x, y};
}

QPalette::ColorGroup colorGroup(QStyle::State state)
{
    if (!(state & QStyle::State_Enabled))
        return QPalette::Disabled;
    return state & QStyle::State_Active ? QPalette::Normal : QPalette::Inactive;
}

} // namespace

void FrameCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (option.state & (QStyle::State_Selected | QStyle::State_HasFocus)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QVariant background = index.data(Qt::BackgroundRole);
    if (background.canConvert<QBrush>())
        painter->fillRect(option.rect, background.value<QBrush>());
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return;
    const QVariant alignmentData = index.data(Qt::TextAlignmentRole);
    const Qt::Alignment alignment =
        alignmentData.isValid() ? Qt::Alignment(alignmentData.toInt()) : option.displayAlignment;
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    const QRect textRect = option.rect.adjusted(margin, 0, -margin, 0);

    painter->save();
    painter->setClipRect(option.rect, Qt::IntersectClip);
    painter->setPen(option.palette.color(colorGroup(option.state), QPalette::Text));
    painter->setFont(option.font);
    const bool drawn = drawAscii(painter, textRect, alignment, text, option.font)
        || drawPrepared(painter, textRect, alignment, text, option.font);
    painter->restore();
    if (!drawn)
        QStyledItemDelegate::paint(painter, option, index);
}

const FrameCellDelegate::Glyphs& FrameCellDelegate::glyphsFor(const QFont& font) const
{
    if (m_haveGlyphs && font == m_font)
        return m_glyphs;
    m_font = font;
    m_prepared.clear();
    Glyphs glyphs;
    glyphs.rawFont = QRawFont::fromFont(font);
    QString ascii;
    for (char16_t c = kFirstAscii; c < kFirstAscii + kAsciiCount; ++c)
        ascii.append(QChar(c));
    const QList<quint32> indexes = glyphs.rawFont.glyphIndexesForString(ascii);
    const QList<QPointF> advances = glyphs.rawFont.advancesForGlyphIndexes(indexes);
    for (int i = 0; i < kAsciiCount && i < indexes.size() && i < advances.size(); ++i) {
        glyphs.index[size_t(i)] = indexes[i];
        glyphs.advance[size_t(i)] = advances[i].x();
    }
    const QList<quint32> ellipsis = glyphs.rawFont.glyphIndexesForString(QString(QChar(0x2026)));
    glyphs.ellipsis = ellipsis.value(0);
    glyphs.ellipsisAdvance = glyphs.rawFont.advancesForGlyphIndexes(ellipsis).value(0).x();
    const QFontMetricsF metrics(font);
    glyphs.ascent = metrics.ascent();
    glyphs.height = qRound(metrics.ascent() + metrics.descent());
    m_glyphs = glyphs;
    m_haveGlyphs = true;
    return m_glyphs;
}

// False for a text that is not printable ASCII, or a font that lacks one of its glyphs.
bool FrameCellDelegate::drawAscii(QPainter* painter, const QRect& rect, Qt::Alignment alignment, const QString& text,
                                  const QFont& font) const
{
    const Glyphs& glyphs = glyphsFor(font);
    if (!glyphs.rawFont.isValid())
        return false;
    QList<quint32> indexes;
    QList<QPointF> positions;
    indexes.reserve(text.size() + 1);
    positions.reserve(text.size() + 1);
    qreal width = 0;
    for (const QChar c : text) {
        const int slot = int(c.unicode()) - int(kFirstAscii);
        if (slot < 0 || slot >= kAsciiCount || glyphs.index[size_t(slot)] == 0)
            return false;
        indexes.append(glyphs.index[size_t(slot)]);
        positions.append(QPointF(width, 0));
        width += glyphs.advance[size_t(slot)];
    }
    if (width > rect.width()) {
        // Elided at the right: the glyphs that leave room for the ellipsis stay.
        if (glyphs.ellipsis == 0)
            return false;
        qsizetype kept = 0;
        while (kept < indexes.size()
               && positions[kept].x() + glyphs.advance[size_t(text[kept].unicode() - kFirstAscii)]
                       + glyphs.ellipsisAdvance
                   <= rect.width())
            ++kept;
        const qreal cut = positions[kept].x();
        indexes.resize(kept);
        positions.resize(kept);
        indexes.append(glyphs.ellipsis);
        positions.append(QPointF(cut, 0));
        width = cut + glyphs.ellipsisAdvance;
    }
    const QPoint topLeft = alignedTopLeft(rect, alignment, qRound(width), glyphs.height);
    QGlyphRun run;
    run.setRawFont(glyphs.rawFont);
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    painter->drawGlyphRun(QPointF(topLeft.x(), topLeft.y() + glyphs.ascent), run);
    return true;
}

// False for a text too wide for its cell: the general delegate elides it.
bool FrameCellDelegate::drawPrepared(QPainter* painter, const QRect& rect, Qt::Alignment alignment, const QString& text,
                                     const QFont& font) const
{
    auto it = m_prepared.find(text);
    if (it == m_prepared.end()) {
        if (m_prepared.size() >= kMaxPrepared)
            m_prepared.clear();
        QStaticText prepared(text);
        prepared.setTextFormat(Qt::PlainText);
        prepared.prepare(QTransform(), font);
        it = m_prepared.insert(text, prepared);
    }
    const QSizeF size = it->size();
    if (size.width() > rect.width())
        return false;
    painter->drawStaticText(alignedTopLeft(rect, alignment, qRound(size.width()), qRound(size.height())), *it);
    return true;
}
