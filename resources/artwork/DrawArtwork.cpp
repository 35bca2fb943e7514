// Draws the product's artwork into resources/images/: icon 128 (the applet's and the sheet's icon,
// at 16, 32 and 48 pixels), bitmap 129 (the product picture of the General page and the About
// box), bitmap 130 (the protocol icon strip of the Resources page), bitmap 131 (the cache browser's
// images) and bitmaps 132 and 133 (the console's small and large service pictures). Icon 128 is also
// drawn at the desktop's usual sizes for the installed menu entry (packaging/).
//
// The pictures are checked in; run this only to change them:
//   cmake --build build/admin --target norvo_draw_artwork && build/admin/bin/norvo_draw_artwork resources/images docs

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const QColor kDeep(16, 63, 110);
const QColor kSky(46, 134, 193);
const QColor kGate(242, 153, 29);
const QColor kLight(250, 250, 250);

/// The motif: a tile holding a gateway bar with traffic passing through it both ways.
void DrawMotif(QPainter& p, const QRectF& r) {
    const double s = r.width();
    QLinearGradient tile(r.topLeft(), r.bottomLeft());
    tile.setColorAt(0, kSky);
    tile.setColorAt(1, kDeep);
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(r, s * 0.18, s * 0.18);

    // Two arrows, one each way; thick enough to survive 16 pixels.
    const double w = s * 0.11;
    auto arrow = [&](double y, bool rightwards) {
        double x0 = r.left() + s * 0.14, x1 = r.right() - s * 0.14;
        double tip = rightwards ? x1 : x0, tail = rightwards ? x0 : x1;
        double back = rightwards ? -s * 0.2 : s * 0.2;
        QPainterPath path;
        path.moveTo(tail, y - w / 2);
        path.lineTo(tip + back, y - w / 2);
        path.lineTo(tip + back, y - w * 1.5);
        path.lineTo(tip, y);
        path.lineTo(tip + back, y + w * 1.5);
        path.lineTo(tip + back, y + w / 2);
        path.lineTo(tail, y + w / 2);
        path.closeSubpath();
        p.setBrush(kLight);
        p.drawPath(path);
    };
    arrow(r.top() + s * 0.32, true);
    arrow(r.top() + s * 0.68, false);

    // The gateway: an upright bar the traffic passes through.
    QRectF bar(r.center().x() - s * 0.08, r.top() + s * 0.1, s * 0.16, s * 0.8);
    p.setBrush(kGate);
    p.drawRoundedRect(bar, s * 0.04, s * 0.04);
}

QImage Icon(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    DrawMotif(p, QRectF(0.5, 0.5, size - 1.0, size - 1.0));
    return image;
}

/// The product picture: the motif above a small network whose machines reach it.
QImage ProductPicture() {
    const int width = 96, height = 192;
    QImage image(width, height, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient back(0, 0, 0, height);
    back.setColorAt(0, QColor(232, 241, 250));
    back.setColorAt(1, QColor(196, 218, 238));
    p.fillRect(image.rect(), back);

    // The Internet: a globe.
    QRectF globe(22, 10, 52, 52);
    p.setPen(QPen(kDeep, 2));
    p.setBrush(QColor(120, 180, 225));
    p.drawEllipse(globe);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kDeep, 1.4));
    p.drawEllipse(globe.adjusted(14, 0, -14, 0));
    p.drawLine(QPointF(globe.left(), globe.center().y()), QPointF(globe.right(), globe.center().y()));
    p.drawLine(QPointF(globe.center().x(), globe.top()), QPointF(globe.center().x(), globe.bottom()));
    p.drawArc(globe.adjusted(4, 10, -4, -30), 0, 180 * 16);
    p.drawArc(globe.adjusted(4, 30, -4, -10), 180 * 16, 180 * 16);

    // The gateway between them.
    p.setPen(QPen(kDeep, 2.5));
    p.drawLine(QPointF(48, 62), QPointF(48, 80));
    DrawMotif(p, QRectF(28, 80, 40, 40));

    // The local network: three machines on one line.
    p.setPen(QPen(kDeep, 2.5));
    p.drawLine(QPointF(48, 120), QPointF(48, 138));
    p.drawLine(QPointF(16, 138), QPointF(80, 138));
    for (double x : {16.0, 48.0, 80.0}) {
        p.setPen(QPen(kDeep, 2.5));
        p.drawLine(QPointF(x, 138), QPointF(x, 148));
        p.setPen(QPen(kDeep, 1.5));
        p.setBrush(kLight);
        p.drawRoundedRect(QRectF(x - 11, 148, 22, 16), 2, 2);
        p.setBrush(kSky);
        p.drawRect(QRectF(x - 8, 151, 16, 9));
        p.setBrush(kDeep);
        p.drawRect(QRectF(x - 6, 165, 12, 3));
    }

    p.setPen(kDeep);
    QFont font("DejaVu Sans");
    font.setPixelSize(15);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(0, 170, width, 20), Qt::AlignCenter, "Norvo");
    return image;
}

/// Bitmap 130, the protocol icon strip: 19 images of 16 x 16 side by side, image i for the
/// protocol kind with code i (image 18 for a code the table does not know). Drawn pixel by pixel
/// in the sixteen standard colours, with RGB(128,0,128) ('.') as the mask colour, so each glyph
/// stays sharp at the one size it is shown in.
constexpr int kGlyphSize = 16;
constexpr int kGlyphCount = 19;
const char* const kGlyphRows[kGlyphCount * kGlyphSize] = {
    // 0 WWW browser proxy: a globe
    "................",
    ".....NNNNNN.....",
    "...NNBBGGBBNN...",
    "..NBBGGGGBBBBN..",
    "..NBGGGGGBBGGN..",
    ".NBBBGGGBBGGGBN.",
    ".NBBBBGBBBGGGBN.",
    ".NBBBBGGBBBGBBN.",
    ".NBBBBGGGBBBBBN.",
    ".NBBBBBGGGBBBBN.",
    ".NBBBBBGGBBGGBN.",
    "..NBBBBGBBGGGN..",
    "..NBBBBBBBGGBN..",
    "...NNBBBBBBNN...",
    ".....NNNNNN.....",
    "................",
    // 1 FTP proxy: a folder with a download arrow
    "................",
    "................",
    ".OOOOO..........",
    ".OYYYYO.........",
    ".OYYYYYOOOOOOOO.",
    ".OYYYYYYYYYYYYO.",
    ".OYYYYYYNNYYYYO.",
    ".OYYYYYYNNYYYYO.",
    ".OYYYYYYNNYYYYO.",
    ".OYYYYNNNNNNYYO.",
    ".OYYYYYNNNNYYYO.",
    ".OYYYYYYNNYYYYO.",
    ".OYYYYYYYYYYYYO.",
    ".OOOOOOOOOOOOOO.",
    "................",
    "................",
    // 2 SMTP: a letter going out
    "................",
    "KKKKKKKKKKKK....",
    "KSWWWWWWWWSK....",
    "KWSWWWWWWSWK....",
    "KWWSWWWWSWWK....",
    "KWWWSKKSWWWK....",
    "KWWWWWWWWWWK....",
    "KWWWWWWWWWWK....",
    "KWWWWWWWWWWKR...",
    "KKKKKKKKKKKKrR..",
    "....RRRRRRRRrrR.",
    "....RrrrrrrrrrrR",
    "....RRRRRRRRrrR.",
    "............rR..",
    "............R...",
    "................",
    // 3 POP3: a letter coming in
    "..........GGG...",
    "..........GgG...",
    "..........GgG...",
    "........GGGgGGG.",
    ".........GgggG..",
    "..........GgG...",
    "KKKKKKKKKKKGKKK.",
    "KSWWWWWWWWWWWSK.",
    "KWSWWWWWWWWWSWK.",
    "KWWSWWWWWWWSWWK.",
    "KWWWSWWWWWSWWWK.",
    "KWWWWSWWWSWWWWK.",
    "KWWWWWSSSWWWWWK.",
    "KWWWWWWWWWWWWWK.",
    "KKKKKKKKKKKKKKK.",
    "................",
    // 4 Telnet: a terminal with a prompt
    "................",
    ".SSSSSSSSSSSSSS.",
    ".SKKKKKKKKKKKKD.",
    ".SKgKKKKKKKKKKD.",
    ".SKKgKKKKKKKKKD.",
    ".SKKKgKKKKKKKKD.",
    ".SKKgKKKKKKKKKD.",
    ".SKgKKKggggKKKD.",
    ".SKKKKKKKKKKKKD.",
    ".SKKKKKKKKKKKKD.",
    ".SDDDDDDDDDDDDD.",
    "......DDDD......",
    "....DDDDDDDD....",
    "...KKKKKKKKKK...",
    "................",
    "................",
    // 5 NNTP: a newspaper
    "................",
    "..KKKKKKKKKKKK..",
    "..KWWWWWWWWWWK..",
    "..KWKKKKKKKKWK..",
    "..KWKKKKKKKKWK..",
    "..KWWWWWWWWWWK..",
    "..KWBBBWDDDDWK..",
    "..KWBBBWWWWWWK..",
    "..KWBBBWDDDDWK..",
    "..KWWWWWWWWWWK..",
    "..KWDDDDDDDDWK..",
    "..KWWWWWWWWWWK..",
    "..KWDDDDDDDDWK..",
    "..KWWWWWWWWWWK..",
    "..KKKKKKKKKKKK..",
    "................",
    // 6 IRC: two speech bubbles
    "................",
    ".NNNNNNNNN......",
    "NCCCCCCCCCN.....",
    "NCBCCBCCBCN.....",
    "NCCCCCCCCCN.....",
    ".NNCNNNNNN......",
    "..NCN...........",
    "..NN.OOOOOOOOO..",
    "....OYYYYYYYYYO.",
    "....OYRYYRYYRYO.",
    "....OYYYYYYYYYO.",
    ".....OOOOOOYOO..",
    "..........OYO...",
    "...........OO...",
    "................",
    "................",
    // 7 DNS forwarding: a signpost
    "......RR........",
    "......RR........",
    ".BBBBBBBBBBBB...",
    ".BWWWWWWWWWWWB..",
    ".BWBBBWBBBWWWWB.",
    ".BWWWWWWWWWWWB..",
    ".BBBBBBBBBBBB...",
    "......RR........",
    "...GGGGGGGGGGGG.",
    "..GWWWWWWWWWWWG.",
    ".GWWWWGGGWGGGWG.",
    "..GWWWWWWWWWWWG.",
    "...GGGGGGGGGGGG.",
    "......RR........",
    "......RR........",
    ".....RRRR.......",
    // 8 SOCKS: a sock
    "...KKKKKKKK.....",
    "...KSWSWSWK.....",
    "...KWSWSWSK.....",
    "...KKKKKKKK.....",
    "...RrrrrrrR.....",
    "...RrWWWWrR.....",
    "...RrrrrrrR.....",
    "...RrWWWWrR.....",
    "...RrrrrrrR.....",
    "...RrrrrrrrRR...",
    "..RrrrrrrrrrrR..",
    ".RrrrrrrrrrrrrR.",
    ".RrrrrrrrrrrrrR.",
    ".RrrrrrrrrrrrR..",
    "..RRRRRRRRRRR...",
    "................",
    // 9 TCP bridge: a solid bridge
    "................",
    "................",
    ".DD..........DD.",
    ".DD..........DD.",
    "KKKKKKKKKKKKKKKK",
    "DSSSSSSSSSSSSSSD",
    "DDDDDDDDDDDDDDDD",
    ".DDDD......DDDD.",
    ".DDD........DDD.",
    ".DD..........DD.",
    ".DD..........DD.",
    ".DD..........DD.",
    "BBBBBBBBBBBBBBBB",
    "CBBBBCBBBBBCBBBB",
    "BBBBBBBBBBBBBBBB",
    "................",
    // 10 UDP bridge: a bridge of separate datagrams
    "................",
    "................",
    ".DD..........DD.",
    ".DD..........DD.",
    "TTT.TTTT.TTTT.TT",
    "CCT.TCCT.TCCT.TC",
    "TTT.TTTT.TTTT.TT",
    ".DDDD......DDDD.",
    ".DDD........DDD.",
    ".DD..........DD.",
    ".DD..........DD.",
    ".DD..........DD.",
    "BBBBBBBBBBBBBBBB",
    "CBBBBCBBBBBCBBBB",
    "BBBBBBBBBBBBBBBB",
    "................",
    // 11 RealAudio: a loudspeaker
    "................",
    "..........B.....",
    ".....K.....B....",
    "....KK..B...B...",
    "...KDK...B..B...",
    "KKKDSK.B..B..B..",
    "KSSSSK..B.B..B..",
    "KSSSSK..B.B..B..",
    "KSSSSK..B.B..B..",
    "KSSSSK..B.B..B..",
    "KKKDSK.B..B..B..",
    "...KDK...B..B...",
    "....KK..B...B...",
    ".....K.....B....",
    "..........B.....",
    "................",
    // 12 VDOLive: a film camera
    "................",
    "................",
    "..KKK..KKK......",
    ".KDDDKKDDDK.....",
    ".KDKDKKDKDK.....",
    ".KDDDKKDDDK.....",
    "..KKK..KKK......",
    "KKKKKKKKKKKK....",
    "KDDDDDDDDDDK..KK",
    "KDrDDDDDDDDK.KDK",
    "KDDDDDDDDDDKKDDK",
    "KDDDDDDDDDDKKDDK",
    "KDDDDDDDDDDK.KDK",
    "KDDDDDDDDDDK..KK",
    "KKKKKKKKKKKK....",
    "................",
    // 13 Simple UDP bridge: a plank with datagrams passing over it
    "................",
    "................",
    "........T.......",
    "TT.TT.TT.TT.....",
    "TT.TT.TT.TTT....",
    "........T.......",
    "................",
    "................",
    "OOOOOOOOOOOOOOOO",
    "OYYYYYYYYYYYYYYO",
    "OOOOOOOOOOOOOOOO",
    ".O............O.",
    "BBBBBBBBBBBBBBBB",
    "CBBBBCBBBBBCBBBB",
    "BBBBBBBBBBBBBBBB",
    "................",
    // 14 AOL: a badge (letters drawn over it)
    "................",
    ".NNNNNNNNNNNNNN.",
    "NBBBBBBBBBBBBBBN",
    "NBBBBBBBBBBBBBBN",
    "NBBBBBBBBBBBBBBN",
    "NBBBBBBBBBBBBBBN",
    "NBBBBBBBBBBBBBBN",
    "NBBBBBBBBBBBBBBN",
    "NBBBBBBBBBBBBBBN",
    "NBBBBBBBBBBBBBBN",
    "NBBBBBBBBBBBBBBN",
    "NBBBBBBBBBBBBBBN",
    "NBBBBBBBBBBBBBBN",
    "NBBBBBBBBBBBBBBN",
    ".NNNNNNNNNNNNNN.",
    "................",
    // 15 CompuServe: a badge
    "................",
    ".RRRRRRRRRRRRRR.",
    "RrrrrrrrrrrrrrrR",
    "RrrrrrrrrrrrrrrR",
    "RrrrrrrrrrrrrrrR",
    "RrrrrrrrrrrrrrrR",
    "RrrrrrrrrrrrrrrR",
    "RrrrrrrrrrrrrrrR",
    "RrrrrrrrrrrrrrrR",
    "RrrrrrrrrrrrrrrR",
    "RrrrrrrrrrrrrrrR",
    "RrrrrrrrrrrrrrrR",
    "RrrrrrrrrrrrrrrR",
    "RrrrrrrrrrrrrrrR",
    ".RRRRRRRRRRRRRR.",
    "................",
    // 16 MSN: a badge
    "................",
    ".GGGGGGGGGGGGGG.",
    "GTTTTTTTTTTTTTTG",
    "GTTTTTTTTTTTTTTG",
    "GTTTTTTTTTTTTTTG",
    "GTTTTTTTTTTTTTTG",
    "GTTTTTTTTTTTTTTG",
    "GTTTTTTTTTTTTTTG",
    "GTTTTTTTTTTTTTTG",
    "GTTTTTTTTTTTTTTG",
    "GTTTTTTTTTTTTTTG",
    "GTTTTTTTTTTTTTTG",
    "GTTTTTTTTTTTTTTG",
    "GTTTTTTTTTTTTTTG",
    ".GGGGGGGGGGGGGG.",
    "................",
    // 17 CU-SeeMe: an eye
    "................",
    "................",
    "................",
    ".....KKKKKK.....",
    "...KKWWWWWWKK...",
    "..KWWWBBBBWWWK..",
    ".KWWWBBKKBBWWWK.",
    "KWWWWBKWKKBWWWWK",
    "KWWWWBKKKKBWWWWK",
    ".KWWWBBKKBBWWWK.",
    "..KWWWBBBBWWWK..",
    "...KKWWWWWWKK...",
    ".....KKKKKK.....",
    "................",
    "................",
    "................",
    // 18 not a known kind: a question mark
    "................",
    ".....DDDDDD.....",
    "...DDSSSSSSDD...",
    "..DSSSKKKKSSSD..",
    "..DSSKKSSKKSSD..",
    ".DSSSSSSSKKSSSD.",
    ".DSSSSSSKKSSSSD.",
    ".DSSSSSKKSSSSSD.",
    ".DSSSSSKKSSSSSD.",
    ".DSSSSSSSSSSSSD.",
    "..DSSSSKKSSSSD..",
    "..DSSSSKKSSSSD..",
    "...DDSSSSSSDD...",
    ".....DDDDDD.....",
    "................",
    "................",
};

/// The sixteen standard colours, by the letter the glyphs use.
struct PaletteEntry {
    char letter;
    QRgb colour;
};
constexpr PaletteEntry kPalette[] = {
    {'K', qRgb(0, 0, 0)},       {'R', qRgb(128, 0, 0)},   {'G', qRgb(0, 128, 0)},   {'O', qRgb(128, 128, 0)},
    {'N', qRgb(0, 0, 128)},     {'.', qRgb(128, 0, 128)}, {'T', qRgb(0, 128, 128)}, {'S', qRgb(192, 192, 192)},
    {'D', qRgb(128, 128, 128)}, {'r', qRgb(255, 0, 0)},   {'g', qRgb(0, 255, 0)},   {'Y', qRgb(255, 255, 0)},
    {'B', qRgb(0, 0, 255)},     {'M', qRgb(255, 0, 255)}, {'C', qRgb(0, 255, 255)}, {'W', qRgb(255, 255, 255)},
};

int PaletteIndex(char letter) {
    for (int i = 0; i < 16; ++i) {
        if (kPalette[i].letter == letter)
            return i;
    }
    std::fprintf(stderr, "unknown colour letter '%c'\n", letter);
    std::exit(1);
}

/// Letters seven pixels high for the online services' badges.
struct BadgeLetter {
    char letter;
    const char* rows[7];
};
constexpr BadgeLetter kLetters[] = {
    {'A', {".W.", "W.W", "W.W", "WWW", "W.W", "W.W", "W.W"}},
    {'O', {"WWW", "W.W", "W.W", "W.W", "W.W", "W.W", "WWW"}},
    {'L', {"W..", "W..", "W..", "W..", "W..", "W..", "WWW"}},
    {'C', {"WWW", "W..", "W..", "W..", "W..", "W..", "WWW"}},
    {'S', {"WWW", "W..", "W..", "WWW", "..W", "..W", "WWW"}},
    {'M', {"W...W", "WW.WW", "W.W.W", "W.W.W", "W...W", "W...W", "W...W"}},
    {'N', {"W..W", "WW.W", "WW.W", "W.WW", "W.WW", "W..W", "W..W"}},
};

/// Writes `text` in white into glyph `glyph` from column `left`, rows 4 to 10.
void DrawBadgeText(QImage& strip, int glyph, int left, const char* text) {
    const int white = PaletteIndex('W');
    for (; *text; ++text) {
        const BadgeLetter* letter = nullptr;
        for (const auto& l : kLetters) {
            if (l.letter == *text)
                letter = &l;
        }
        int width = static_cast<int>(std::strlen(letter->rows[0]));
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < width; ++x) {
                if (letter->rows[y][x] == 'W')
                    strip.setPixel(glyph * kGlyphSize + left + x, 4 + y, static_cast<uint>(white));
            }
        }
        left += width + 1;
    }
}

QImage ProtocolStrip() {
    QImage strip(kGlyphCount * kGlyphSize, kGlyphSize, QImage::Format_Indexed8);
    QList<QRgb> colours;
    for (const auto& entry : kPalette)
        colours.push_back(entry.colour);
    strip.setColorTable(colours);
    for (int glyph = 0; glyph < kGlyphCount; ++glyph) {
        for (int y = 0; y < kGlyphSize; ++y) {
            const char* row = kGlyphRows[glyph * kGlyphSize + y];
            for (int x = 0; x < kGlyphSize; ++x)
                strip.setPixel(glyph * kGlyphSize + x, y, static_cast<uint>(PaletteIndex(row[x])));
        }
    }
    DrawBadgeText(strip, 14, 3, "AOL");
    DrawBadgeText(strip, 15, 4, "CS");
    DrawBadgeText(strip, 16, 1, "MSN");
    return strip;
}

/// A review sheet of the protocol glyphs: each at its own size on white and on grey, and
/// enlarged five times, with its code and kind.
QImage GlyphSheet(const QImage& strip) {
    static const char* const kNames[kGlyphCount] = {
        "WWW Browser Proxy", "FTP Proxy",        "Outgoing Mail (SMTP)", "Incoming Mail (POP3)", "Telnet Proxy",
        "Newsgroups (NNTP)", "Chat (IRC)",       "DNS Forwarding",       "SOCKS4/5 Proxy",       "TCP Bridge",
        "UDP Bridge",        "Real Audio Proxy", "VDO Live Proxy",       "Simple UDP Bridge",    "AOL Proxy",
        "Compuserve Proxy",  "MSN Proxy",        "CU-SeeMe Proxy",       "(a code not known)"};
    const int cellWidth = 380, cellHeight = 92, columns = 2;
    const int rows = (kGlyphCount + columns - 1) / columns;
    QImage sheet(cellWidth * columns, cellHeight * rows + 40, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QImage clear = strip.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < clear.height(); ++y) {
        for (int x = 0; x < clear.width(); ++x) {
            if ((clear.pixel(x, y) & 0xFFFFFF) == 0x800080)
                clear.setPixel(x, y, qRgba(0, 0, 0, 0));
        }
    }
    QPainter p(&sheet);
    QFont font("DejaVu Sans");
    font.setPixelSize(14);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(12, 8, sheet.width() - 24, 24), Qt::AlignLeft | Qt::AlignVCenter,
               "Bitmap 130: the protocol icon strip, image i for kind code i");
    for (int i = 0; i < kGlyphCount; ++i) {
        const int left = (i / rows) * cellWidth + 12, top = (i % rows) * cellHeight + 40;
        const QImage glyph = clear.copy(i * kGlyphSize, 0, kGlyphSize, kGlyphSize);
        p.fillRect(QRect(left, top + 4, 84, 84), QColor(240, 240, 240));
        p.drawImage(QRect(left + 2, top + 6, 80, 80), glyph);
        p.drawImage(left + 96, top + 20, glyph);
        p.fillRect(QRect(left + 92, top + 44, 24, 24), QColor(212, 208, 200));
        p.drawImage(left + 96, top + 48, glyph);
        p.drawText(QRect(left + 126, top + 4, cellWidth - 140, 84), Qt::AlignLeft | Qt::AlignVCenter,
                   QString("%1  %2").arg(i).arg(kNames[i]));
    }
    return sheet;
}

/// Bitmap 131: eight 16-pixel images in a row on the mask colour RGB(128, 0, 128): a globe, a
/// globe with a magnifying glass, a page with a globe and a page with a picture, each followed by
/// its selected form, which adds a small red arrow. Drawn without smoothing so that the mask
/// colour stays exact.
QImage CacheImages() {
    const QColor mask(128, 0, 128);
    QImage image(8 * 16, 16, QImage::Format_RGB32);
    image.fill(mask);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    auto globe = [&](int x, int y, int size) {
        p.setPen(kDeep);
        p.setBrush(QColor(120, 180, 225));
        p.drawEllipse(QRect(x, y, size - 1, size - 1));
        p.setBrush(Qt::NoBrush);
        p.drawLine(x, y + size / 2, x + size - 1, y + size / 2);
        p.drawLine(x + size / 2, y, x + size / 2, y + size - 1);
        p.drawEllipse(QRect(x + size / 4, y, size / 2 - 1, size - 1));
        p.setPen(QColor(60, 150, 60));
        p.drawPoint(x + size / 4, y + size / 4 + 1);
        p.drawPoint(x + 3 * size / 4 - 1, y + 3 * size / 4 - 1);
    };
    auto page = [&](int x) {
        p.setPen(QColor(80, 80, 80));
        p.setBrush(kLight);
        p.drawPolygon(
            QPolygon({QPoint(x + 2, 0), QPoint(x + 10, 0), QPoint(x + 13, 3), QPoint(x + 13, 15), QPoint(x + 2, 15)}));
        p.drawLine(x + 10, 0, x + 10, 3);
        p.drawLine(x + 10, 3, x + 13, 3);
    };
    auto arrow = [&](int x) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(220, 0, 0));
        p.drawPolygon(QPolygon({QPoint(x + 10, 9), QPoint(x + 15, 12), QPoint(x + 10, 15)}));
        p.fillRect(QRect(x + 7, 11, 3, 3), QColor(220, 0, 0));
    };
    for (int selected = 0; selected < 2; ++selected) {
        int x = 16 * selected;
        globe(x + 1, 1, 14); // root
        x += 32;
        globe(x, 0, 11); // site: a globe under a magnifying glass
        p.setPen(QPen(QColor(60, 60, 60), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRect(x + 7, 7, 6, 6));
        p.drawLine(x + 12, 12, x + 15, 15);
        x += 32;
        page(x); // document: a page with a globe
        globe(x + 4, 6, 8);
        x += 32;
        page(x); // picture: a page with a landscape
        p.fillRect(QRect(x + 4, 5, 8, 8), QColor(150, 200, 240));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 150, 60));
        p.drawPolygon(
            QPolygon({QPoint(x + 4, 12), QPoint(x + 7, 8), QPoint(x + 9, 11), QPoint(x + 10, 9), QPoint(x + 12, 12)}));
        p.fillRect(QRect(x + 9, 6, 2, 2), QColor(240, 200, 0));
    }
    for (int i = 0; i < 4; ++i)
        arrow(32 * i + 16);
    return image;
}

bool Save(const QImage& image, const QString& directory, const QString& name) {
    QString path = directory + "/" + name;
    if (!image.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("resources/images");
    bool ok = Save(Icon(16), dir, "icon128-16.png") && Save(Icon(32), dir, "icon128-32.png") &&
              Save(Icon(48), dir, "icon128-48.png") && Save(ProductPicture(), dir, "bitmap129.png") &&
              Save(Icon(16), dir, "bitmap132.png") && Save(Icon(32), dir, "bitmap133.png") &&
              Save(ProtocolStrip(), dir, "bitmap130.png") && Save(CacheImages(), dir, "bitmap131.png");
    for (int size : {22, 24, 64, 128, 256})
        ok = ok && Save(Icon(size), dir, QString("icon128-%1.png").arg(size));
    // With a second folder, the review sheet of the protocol glyphs goes there (docs/).
    if (ok && argc > 2)
        ok = Save(GlyphSheet(ProtocolStrip()), QString::fromLocal8Bit(argv[2]), "protocol-glyphs.png");
    return ok ? 0 : 1;
}
