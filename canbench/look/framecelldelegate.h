#pragma once
// Paints the cells of the frame tables. They are redrawn many times a second on a busy
// bus, and the general item delegate lays out every cell's text anew each time. This one
// draws the plain ASCII texts (counts, times, identifiers, bytes) from glyphs looked up once
// per font and keeps the others (the Chinese words) prepared. The look is the general
// delegate's: the cell's background, its alignment, the style's text margins and the
// elision at the right; selected and focused cells, which the style decorates, are left
// to it.

#include <QFont>
#include <QHash>
#include <QRawFont>
#include <QStaticText>
#include <QStyledItemDelegate>

#include <array>

class FrameCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    static constexpr char16_t kFirstAscii = 0x20;
    static constexpr int kAsciiCount = 0x7F - kFirstAscii;

    struct Glyphs {
        QRawFont rawFont;
        std::array<quint32, kAsciiCount> index{};
        std::array<qreal, kAsciiCount> advance{};
        quint32 ellipsis = 0;
        qreal ellipsisAdvance = 0;
        qreal ascent = 0;
        int height = 0;
    };

    const Glyphs& glyphsFor(const QFont& font) const;
    bool drawAscii(QPainter* painter, const QRect& rect, Qt::Alignment alignment, const QString& text,
                   const QFont& font) const;
    bool drawPrepared(QPainter* painter, const QRect& rect, Qt::Alignment alignment, const QString& text,
                      const QFont& font) const;

    mutable QFont m_font;
    mutable Glyphs m_glyphs;
    mutable bool m_haveGlyphs = false;
    mutable QHash<QString, QStaticText> m_prepared;
};
