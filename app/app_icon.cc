// app/app_icon.cc: draws the icon.
#include "app/app_icon.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>

namespace qilvo::app {

// Drawn on a 32 x 32 grid and scaled: lines a pixel wide at 32 pixels.
QImage DrawAppIcon(int size) {
  constexpr qreal kGrid = 32;
  const QColor kSummaryRed(128, 0, 0);  // the summary box's text colour
  const QColor kPageEdge(70, 70, 70);
  const QColor kLineGrey(165, 165, 165);

  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / kGrid, size / kGrid);

  // The page, with a folded corner at the top right.
  const QPolygonF page({QPointF(5.5, 1.5), QPointF(21.5, 1.5), QPointF(27.5, 7.5),
                        QPointF(27.5, 30.5), QPointF(5.5, 30.5)});
  p.setPen(QPen(kPageEdge, 1));
  p.setBrush(Qt::white);
  p.drawPolygon(page);
  p.setBrush(QColor(225, 225, 225));
  p.drawPolygon(QPolygonF({QPointF(21.5, 1.5), QPointF(21.5, 7.5), QPointF(27.5, 7.5)}));

  // Lines of the article; the picked ones are dark red and a little bolder.
  struct Line { qreal y, right; bool picked; };
  constexpr Line kLines[] = {{6, 19, false}, {10, 24, true},  {14, 24, false},
                             {18, 21, false}, {22, 24, true}, {26, 17, false}};
  // Crisp at the window's 32 pixels; smooth when scaled.
  p.setRenderHint(QPainter::Antialiasing, size != 32);
  for (const Line& line : kLines) {
    p.setPen(QPen(line.picked ? kSummaryRed : kLineGrey, line.picked ? 2 : 1, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(9, line.y), QPointF(line.right, line.y));
  }

  // A dark red bar down the left edge: the extract.
  p.fillRect(QRectF(2, 8, 2, 16), kSummaryRed);
  p.end();
  return image;
}

QIcon AppIcon() {
  QIcon icon;
  for (const int size : kIconSizes) icon.addPixmap(QPixmap::fromImage(DrawAppIcon(size)));
  return icon;
}

}  // namespace qilvo::app
