// The tolerance every picture test compares with: how much of a picture
// differs from its reference by more than font rasterisation explains.
#ifndef SIGARBOR_TESTS_IMAGE_DIFFERENCE_H
#define SIGARBOR_TESTS_IMAGE_DIFFERENCE_H

#include <QImage>
#include <algorithm>
#include <cstdlib>

// Share of pixels whose largest channel difference exceeds 48 (1 when the sizes differ).
inline double DifferentShare(const QImage &a, const QImage &b)
{
    if (a.size() != b.size()) return 1.0;
    long different = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
            different += d > 48;
        }
    return static_cast<double>(different) / (static_cast<double>(a.width()) * a.height());
}

#endif
