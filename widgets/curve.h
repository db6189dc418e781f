#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

#include <cstddef>

struct windat_;

/// Kind of a Csound display, from its caption.
enum CurveType { CURVE_FTABLE = 1, CURVE_AUDIOSIGNAL = 2, CURVE_SPECTRUM = 3 };

/// The polarity value of Csound's graph record, kept unchanged.
using Polarity = int;

/// A self-contained copy of one Csound graph record (points, caption, scaling), so that the
/// GUI can draw it while Csound changes its own record. Its mutex covers only construction
/// and destruction; the panel serialises every other access.
class Curve
{
public:
    Curve(double *data, size_t size, const QString &caption, Polarity polarity, double max,
          double min, double absmax, double y_scale, bool dotted_divider, windat_ *source);
    Curve(const Curve &other);
    Curve &operator=(const Curve &other);
    ~Curve();

    size_t get_size() const { return size; }
    double get_data(int i) const { return data[i]; }
    QString get_caption() const { return caption; }
    Polarity get_polarity() const { return polarity; }
    double get_max() const { return max; }
    double get_min() const { return min; }
    double get_absmax() const { return absmax; }
    double get_y_scale() const { return y_scale; }
    windat_ *getOriginal() const { return source; }
    bool is_divider_dotted() const { return dotted_divider; }
    CurveType get_type() const { return type; }

    bool has_same_caption(Curve *other) const;
    /// A larger n replaces the points by n zeros; a smaller one keeps the array.
    void set_size(size_t n);
    /// Copies size points.
    void set_data(double *points);
    /// Stores the caption without surrounding white space.
    void set_caption(QString caption);
    void set_polarity(Polarity polarity);
    void set_max(double max);
    void set_min(double min);
    void set_absmax(double absmax);
    void set_y_scale(double y_scale);
    void setOriginal(windat_ *source);
    void copy(size_t n, double *points);
    void destroy();

private:
    static CurveType typeFromCaption(const QString &caption);

    double *data = nullptr;
    windat_ *source = nullptr;
    size_t size = 0;
    QString caption;
    Polarity polarity = 0;
    double max = 0.0;
    double min = 0.0;
    double absmax = 0.0;
    double y_scale = 0.0;
    bool dotted_divider = false;
    CurveType type = CURVE_AUDIOSIGNAL;
    QMutex mutex;
};

/// Splits an fft display caption into "fft" and its parts; other captions alone.
QStringList parseCaption(QString caption);
