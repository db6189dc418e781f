/*
 * Holds one graph's points in an array it owns, next to the caption and scaling values that came
 * with them. The constructor and assignment derive the kind of display from the caption. size must
 * never exceed the length of data, since set_data, copy and assignment rely on it. parseCaption
 * stands apart and only cuts up a caption text.
 */
#include "curve.h"

#include <QStringList>

#include <algorithm>

Curve::Curve(double *points, size_t count, const QString &caption_, Polarity polarity_, double max_,
             double min_, double absmax_, double y_scale_, bool dotted_divider_, windat_ *source_)
{
    QMutexLocker locker(&mutex);
    size = count;
    if (count > 0) {
        // The parentheses zero the array, so null points give count zeros.
        data = new double[count]();
        if (points)
            std::copy(points, points + count, data);
    }
    caption = caption_;
    polarity = polarity_;
    max = max_;
    min = min_;
    absmax = absmax_;
    y_scale = y_scale_;
    dotted_divider = dotted_divider_;
    source = source_;
    type = typeFromCaption(caption);
}

// Written by hand because a QMutex cannot be copied. The member initialisers leave data null, so
// the delete[] in the assignment is harmless here.
Curve::Curve(const Curve &other)
{
    *this = other;
}

Curve &Curve::operator=(const Curve &other)
{
    // Without this test the delete[] below would free the very points to be copied.
    if (this == &other)
        return *this;
    delete[] data;
    data = nullptr;
    size = other.size;
    if (size > 0) {
        data = new double[size];
        std::copy(other.data, other.data + size, data);
    }
    caption = other.caption;
    polarity = other.polarity;
    max = other.max;
    min = other.min;
    absmax = other.absmax;
    y_scale = other.y_scale;
    dotted_divider = other.dotted_divider;
    // A copy mirrors no Csound record; its kind follows its caption.
    source = nullptr;
    type = typeFromCaption(caption);
    return *this;
}

Curve::~Curve()
{
    QMutexLocker locker(&mutex);
    delete[] data;
}

CurveType Curve::typeFromCaption(const QString &caption)
{
    // Tested first, so a caption with both words is a spectrum; the match is case-sensitive.
    if (caption.contains(QLatin1String("fft")))
        return CURVE_SPECTRUM;
    if (caption.contains(QLatin1String("ftable")))
        return CURVE_FTABLE;
    return CURVE_AUDIOSIGNAL;
}

bool Curve::has_same_caption(Curve *other) const
{
    return other && other->caption == caption;
}

void Curve::set_size(size_t n)
{
    // Compares with the current size, not the array's room: going from 100 to 50 and then to 80
    // allocates afresh and zeroes the points.
    if (n > size) {
        delete[] data;
        data = new double[n]();
    }
    size = n;
}

void Curve::set_data(double *points)
{
    if (data && points)
        std::copy(points, points + size, data);
}

void Curve::set_caption(QString caption_)
{
    caption = caption_.trimmed();
}

void Curve::set_polarity(Polarity polarity_)
{
    polarity = polarity_;
}

void Curve::set_max(double max_)
{
    max = max_;
}

void Curve::set_min(double min_)
{
    min = min_;
}

void Curve::set_absmax(double absmax_)
{
    absmax = absmax_;
}

void Curve::set_y_scale(double y_scale_)
{
    y_scale = y_scale_;
}

void Curve::setOriginal(windat_ *source_)
{
    source = source_;
}

void Curve::copy(size_t n, double *points)
{
    if (data && points)
        std::copy(points, points + std::min(n, size), data);
}

void Curve::destroy()
{
    // Null lets the destructor repeat the delete[] without harm and makes set_data and copy do
    // nothing.
    delete[] data;
    data = nullptr;
    size = 0;
}

QStringList parseCaption(QString caption)
{
    if (!caption.contains(QLatin1String("fft")))
        return QStringList{caption};
    // "instr 1, signal a1, fft" yields "1" and "a1", as mid drops the first 6 and 7 characters.
    const QStringList parts = caption.split(QStringLiteral(", "), Qt::SkipEmptyParts);
    QStringList result{QStringLiteral("fft")};
    if (parts.size() > 0)
        result << parts[0].mid(6);
    if (parts.size() > 1)
        result << parts[1].mid(7);
    if (parts.size() > 2)
        result << parts[2].mid(5, parts[2].trimmed().size() - 2);
    return result;
}
