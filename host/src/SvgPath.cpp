#include "SvgPath.hpp"

#include "SvgValues.hpp"

#include <cmath>

namespace svgread {

namespace {

constexpr double kPi = 3.14159265358979323846;
// A whole turn is four quarters and one more piece.
constexpr int kMaxArcPieces = 5;

// Arguments each path command takes; -1 for letters that are no command.
int argumentCount(char command) {
    switch (command) {
    case 'm':
    case 'l':
    case 't':
        return 2;
    case 'h':
    case 'v':
        return 1;
    case 'c':
        return 6;
    case 's':
    case 'q':
        return 4;
    case 'a':
        return 7;
    case 'z':
        return 0;
    default:
        return -1;
    }
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Arc flags are single characters and may be packed against what follows ("a1 1 0 1110 10").
bool readFlag(std::string_view text, size_t& pos, float& value) {
    if (pos < text.size() && (text[pos] == '0' || text[pos] == '1')) {
        value = float(text[pos] - '0');
        ++pos;
        return true;
    }
    return false;
}

bool readArguments(std::string_view text, size_t& pos, char command, int count, float* args) {
    for (int i = 0; i < count; ++i) {
        skipSeparators(text, pos);
        bool isFlag = command == 'a' && (i == 3 || i == 4);
        if (!(isFlag ? readFlag(text, pos, args[i]) : readNumber(text, pos, args[i])))
            return false;
    }
    return true;
}

// What the previous segment leaves for the smooth forms S and T to reflect.
enum class Previous { Other, Cubic, Quad };

class PathDataReader {
public:
    explicit PathDataReader(PathBuilder& builder) : b(builder) {}

    void run(char command, const float* a) {
        bool relative = command >= 'a';
        char c = lower(command);
        float x0 = b.currentX(), y0 = b.currentY();
        float ox = relative ? x0 : 0, oy = relative ? y0 : 0;
        Previous now = Previous::Other;
        switch (c) {
        case 'm':
            b.moveTo(a[0] + ox, a[1] + oy);
            break;
        case 'l':
            b.lineTo(a[0] + ox, a[1] + oy);
            break;
        case 'h':
            b.lineTo(a[0] + ox, y0);
            break;
        case 'v':
            b.lineTo(x0, a[0] + oy);
            break;
        case 'c':
            b.cubicTo(a[0] + ox, a[1] + oy, a[2] + ox, a[3] + oy, a[4] + ox, a[5] + oy);
            ctrlX = a[2] + ox;
            ctrlY = a[3] + oy;
            now = Previous::Cubic;
            break;
        case 's': {
            float x1 = x0, y1 = y0;
            if (previous == Previous::Cubic) {
                x1 = 2 * x0 - ctrlX;
                y1 = 2 * y0 - ctrlY;
            }
            b.cubicTo(x1, y1, a[0] + ox, a[1] + oy, a[2] + ox, a[3] + oy);
            ctrlX = a[0] + ox;
            ctrlY = a[1] + oy;
            now = Previous::Cubic;
            break;
        }
        case 'q':
            b.quadTo(a[0] + ox, a[1] + oy, a[2] + ox, a[3] + oy);
            ctrlX = a[0] + ox;
            ctrlY = a[1] + oy;
            now = Previous::Quad;
            break;
        case 't': {
            float cx = x0, cy = y0;
            if (previous == Previous::Quad) {
                cx = 2 * x0 - ctrlX;
                cy = 2 * y0 - ctrlY;
            }
            b.quadTo(cx, cy, a[0] + ox, a[1] + oy);
            ctrlX = cx;
            ctrlY = cy;
            now = Previous::Quad;
            break;
        }
        case 'a':
            b.arcTo(a[0], a[1], a[2], a[3] != 0, a[4] != 0, a[5] + ox, a[6] + oy);
            break;
        case 'z':
            b.close();
            break;
        }
        previous = now;
    }

private:
    PathBuilder& b;
    Previous previous = Previous::Other;
    float ctrlX = 0, ctrlY = 0;
};

} // namespace

void PathBuilder::begin() {
    if (open.pts.empty()) {
        open.pts.push_back(curX);
        open.pts.push_back(curY);
        startX = curX;
        startY = curY;
    }
}

void PathBuilder::flush() {
    if (open.pts.size() >= 8)
        done.push_back(std::move(open));
    open = Subpath();
}

void PathBuilder::moveTo(float x, float y) {
    flush();
    curX = x;
    curY = y;
    begin();
}

void PathBuilder::lineTo(float x, float y) {
    float x0 = curX, y0 = curY;
    float dx = x - x0, dy = y - y0;
    cubicTo(x0 + dx / 3, y0 + dy / 3, x - dx / 3, y - dy / 3, x, y);
}

void PathBuilder::cubicTo(float x1, float y1, float x2, float y2, float x, float y) {
    begin();
    if (!budget.take(3))
        return;
    open.pts.insert(open.pts.end(), {x1, y1, x2, y2, x, y});
    curX = x;
    curY = y;
}

void PathBuilder::quadTo(float cx, float cy, float x, float y) {
    float x0 = curX, y0 = curY;
    cubicTo(x0 + 2.0f / 3 * (cx - x0), y0 + 2.0f / 3 * (cy - y0), x + 2.0f / 3 * (cx - x),
            y + 2.0f / 3 * (cy - y), x, y);
}

void PathBuilder::arcTo(float rxIn, float ryIn, float rotation, bool largeArc, bool sweep,
                        float xIn, float yIn) {
    // Endpoint to centre parameterisation, in double so that huge radii stay finite.
    double x1 = curX, y1 = curY, x2 = xIn, y2 = yIn;
    double rx = std::fabs(double(rxIn)), ry = std::fabs(double(ryIn));
    // An arc without extent is a line, one of no length included.
    if (std::hypot(x2 - x1, y2 - y1) < 1e-6 || rx < 1e-6 || ry < 1e-6) {
        lineTo(xIn, yIn);
        return;
    }
    double phi = double(rotation) * kPi / 180;
    double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    double hx = (x1 - x2) / 2, hy = (y1 - y2) / 2;
    double x1p = cosPhi * hx + sinPhi * hy;
    double y1p = -sinPhi * hx + cosPhi * hy;
    double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    if (lambda > 1) {
        double s = std::sqrt(lambda);
        rx *= s;
        ry *= s;
    }
    double rx2 = rx * rx, ry2 = ry * ry;
    double num = rx2 * ry2 - rx2 * y1p * y1p - ry2 * x1p * x1p;
    double den = rx2 * y1p * y1p + ry2 * x1p * x1p;
    double coef = (num > 0 && den > 0) ? std::sqrt(num / den) : 0;
    if (largeArc == sweep)
        coef = -coef;
    double cxp = coef * rx * y1p / ry;
    double cyp = -coef * ry * x1p / rx;
    double cx = cosPhi * cxp - sinPhi * cyp + (x1 + x2) / 2;
    double cy = sinPhi * cxp + cosPhi * cyp + (y1 + y2) / 2;
    double ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
    double vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
    double theta = std::atan2(uy, ux);
    double sweepAngle = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    if (!sweep && sweepAngle > 0)
        sweepAngle -= 2 * kPi;
    else if (sweep && sweepAngle < 0)
        sweepAngle += 2 * kPi;
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(sweepAngle)) {
        lineTo(xIn, yIn);
        return;
    }

    // One piece per started quarter turn, and one more where the turn is a whole number of
    // quarters: the count Rack's reader makes, in float as it counts, so that both give an arc
    // the same points.
    int pieces = int(float(std::fabs(sweepAngle)) / (float(kPi) * 0.5f) + 1.0f);
    pieces = pieces < 1 ? 1 : (pieces > kMaxArcPieces ? kMaxArcPieces : pieces);
    double step = sweepAngle / pieces;
    double k = 4.0 / 3.0 * std::tan(step / 4);
    auto point = [&](double t, double& px, double& py) {
        double c = std::cos(t), s = std::sin(t);
        px = cx + rx * c * cosPhi - ry * s * sinPhi;
        py = cy + rx * c * sinPhi + ry * s * cosPhi;
    };
    auto tangent = [&](double t, double& dx, double& dy) {
        double c = std::cos(t), s = std::sin(t);
        dx = -rx * s * cosPhi - ry * c * sinPhi;
        dy = -rx * s * sinPhi + ry * c * cosPhi;
    };
    // An arc that leaves the float range on the way (a sliver of a vast ellipse) is drawn as the
    // straight line between its ends, so that the rest of the outline survives.
    float segments[kMaxArcPieces][6];
    double px = x1, py = y1;
    for (int i = 0; i < pieces; ++i) {
        double t1 = theta + i * step, t2 = t1 + step;
        double d1x, d1y, d2x, d2y, ex, ey;
        tangent(t1, d1x, d1y);
        tangent(t2, d2x, d2y);
        if (i == pieces - 1) {
            ex = x2;
            ey = y2;
        } else {
            point(t2, ex, ey);
        }
        float* seg = segments[i];
        seg[0] = float(px + k * d1x);
        seg[1] = float(py + k * d1y);
        seg[2] = float(ex - k * d2x);
        seg[3] = float(ey - k * d2y);
        seg[4] = float(ex);
        seg[5] = float(ey);
        for (int j = 0; j < 6; ++j) {
            if (!std::isfinite(seg[j])) {
                lineTo(xIn, yIn);
                return;
            }
        }
        px = ex;
        py = ey;
    }
    for (int i = 0; i < pieces; ++i) {
        const float* seg = segments[i];
        cubicTo(seg[0], seg[1], seg[2], seg[3], seg[4], seg[5]);
    }
}

void PathBuilder::close() {
    // The closing segment is there even when it has no length, as in Rack's reader: an outline
    // that a plug-in walks has the same points in both hosts.
    if (open.pts.size() >= 8) {
        lineTo(startX, startY);
        open.closed = true;
    }
    flush();
    curX = startX;
    curY = startY;
}

std::vector<Subpath> PathBuilder::finish() {
    flush();
    return std::move(done);
}

void parsePathData(std::string_view data, PathBuilder& builder) {
    PathDataReader reader(builder);
    char command = 0;
    size_t pos = 0;
    float args[7];
    while (true) {
        skipSeparators(data, pos);
        if (pos == data.size())
            return;
        char c = data[pos];
        if (isLetter(c)) {
            // A path that does not begin with a move is in error from its start.
            if (argumentCount(lower(c)) < 0 || (command == 0 && lower(c) != 'm'))
                return;
            command = c;
            ++pos;
        } else if (command == 0 || lower(command) == 'z') {
            return;
        }
        int count = argumentCount(lower(command));
        if (!readArguments(data, pos, lower(command), count, args))
            return;
        reader.run(command, args);
        // Coordinates after a move are line segments.
        if (command == 'M')
            command = 'L';
        else if (command == 'm')
            command = 'l';
    }
}

} // namespace svgread
