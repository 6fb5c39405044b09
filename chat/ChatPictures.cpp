/*
 * Draws the chat's portraits, marks, menu pictures and cursors from geometry. A shape is a
 * bounding box with an inside test and a paint is a function from a point to a colour;
 * TCanvas::Fill samples both and blends the result into a float buffer, which Picture() rounds to
 * packed pixels. The public functions each start a fresh canvas and run one drawing routine on it,
 * so the order of the fills is the stacking order: what is drawn later covers what came before.
 * Cursors skip the canvas: Outline sorts shapes into a 32 x 32 map of ink, paper and clear, and
 * CurFile writes that map as the bytes of a cursor file.
 */
#include "chat/ChatPictures.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

namespace pictures {

namespace {

constexpr double Pi = 3.14159265358979323846;

int ChannelA(uint32_t c) { return int(c >> 24); }
int ChannelR(uint32_t c) { return int((c >> 16) & 0xFF); }
int ChannelG(uint32_t c) { return int((c >> 8) & 0xFF); }
int ChannelB(uint32_t c) { return int(c & 0xFF); }

// Each channel saturates before it is shifted, so 300 becomes 255 instead of spilling into the
// channel above it.
uint32_t Argb(int a, int r, int g, int b) {
  auto clamp = [](int v) { return uint32_t(std::min(255, std::max(0, v))); };
  return clamp(a) << 24 | clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

// Projects p onto the line through a and b and clamps the foot to the segment, which is what gives
// thick lines their round ends. For a = (0, 0), b = (10, 0), p = (13, 4) the raw t is 1.3, clamped
// to 1, and the distance is 5. A segment of no length keeps t at 0 and measures to a.
double SegmentDistance(TPoint p, TPoint a, TPoint b) {
  const double dx = b.X - a.X, dy = b.Y - a.Y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.X - a.X) * dx + (p.Y - a.Y) * dy) / len2 : 0;
  t = std::min(1.0, std::max(0.0, t));
  return std::hypot(p.X - (a.X + t * dx), p.Y - (a.Y + t * dy));
}

// Stands for a degenerate shape. It still carries a test, so Fill accepts it and paints nothing,
// and it can be combined with other shapes.
TShape Empty() { return {0, 0, 0, 0, [](double, double) { return false; }}; }

// Called before an index reaches a table or a switch; the message names the picture function and
// the permitted range.
void CheckIndex(const char* what, int n, int count) {
  if (n < 0 || n >= count)
    throw std::out_of_range(std::string(what) + ": index " + std::to_string(n) + " is outside 0.." +
                            std::to_string(count - 1));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shapes and paints

TShape Ellipse(double cx, double cy, double rx, double ry) {
  // Written as a negated test so that a NaN radius is turned away together with zero and negative
  // ones, ahead of the divisions below.
  if (!(rx > 0 && ry > 0)) return Empty();
  return {cx - rx, cy - ry, cx + rx, cy + ry, [=](double x, double y) {
            const double u = (x - cx) / rx, v = (y - cy) / ry;
            return u * u + v * v <= 1;
          }};
}

TShape Circle(double cx, double cy, double r) { return Ellipse(cx, cy, r, r); }

TShape RoundRect(double left, double top, double right, double bottom, double radius) {
  if (!(right > left && bottom > top)) return Empty();
  // The radius is held between 0 and half the shorter side, so opposite corner circles cannot
  // overlap; 0 gives square corners.
  const double r = std::max(0.0, std::min(radius, std::min(right - left, bottom - top) / 2));
  return {left, top, right, bottom, [=](double x, double y) {
            if (x < left || x > right || y < top || y > bottom) return false;
            // dx and dy tell how far the point lies past the straight part of each side and are 0
            // between the corner centres, so the circle test bites just in the corners. In a 10 x
            // 10 square at the origin with radius 3, (1, 1) gives 4 + 4 <= 9 and is inside, while
            // (0.5, 0.5) gives 12.5 and is outside.
            const double dx = std::max({left + r - x, x - (right - r), 0.0});
            const double dy = std::max({top + r - y, y - (bottom - r), 0.0});
            return dx * dx + dy * dy <= r * r;
          }};
}

// Inside means a nonzero winding number, so the points may run either way round, and areas that
// overlap themselves stay filled. The last point is joined to the first without being repeated.
TShape Polygon(std::vector<TPoint> pts) {
  if (pts.size() < 3) return Empty();
  TShape s{pts[0].X, pts[0].Y, pts[0].X, pts[0].Y, nullptr};
  for (const TPoint& p : pts) {
    s.Left = std::min(s.Left, p.X);
    s.Right = std::max(s.Right, p.X);
    s.Top = std::min(s.Top, p.Y);
    s.Bottom = std::max(s.Bottom, p.Y);
  }
  // The points move into the test here, so the bounding box has to be finished by now.
  s.Contains = [pts = std::move(pts)](double x, double y) {
    int winding = 0;
    for (size_t i = 0, n = pts.size(); i < n; ++i) {
      const TPoint& a = pts[i];
      const TPoint& b = pts[(i + 1) % n];
      // Positive or negative according to which side of the edge a-b the point lies on, so that
      // edges on one side of the point alone are counted.
      const double side = (b.X - a.X) * (y - a.Y) - (x - a.X) * (b.Y - a.Y);
      // An edge owns its upper end but not its lower one. A ray through a shared vertex is thus
      // counted once, and horizontal edges drop out.
      if (a.Y <= y) {
        if (b.Y > y && side > 0) ++winding;
      } else if (b.Y <= y && side < 0) {
        --winding;
      }
    }
    return winding != 0;
  };
  return s;
}

TShape ThickLine(TPoint a, TPoint b, double width) { return Polyline({a, b}, width, false); }

// The test is nearness to at least one segment, so corners and open ends come out round. The
// stroke is centred on the points and reaches half the width to either side, which is why the box
// grows by h.
TShape Polyline(std::vector<TPoint> pts, double width, bool closed) {
  if (pts.empty() || !(width > 0)) return Empty();
  const double h = width / 2;
  TShape s{pts[0].X, pts[0].Y, pts[0].X, pts[0].Y, nullptr};
  for (const TPoint& p : pts) {
    s.Left = std::min(s.Left, p.X - h);
    s.Right = std::max(s.Right, p.X + h);
    s.Top = std::min(s.Top, p.Y - h);
    s.Bottom = std::max(s.Bottom, p.Y + h);
  }
  // Closing repeats the first point as the end of an extra segment. With two points that segment
  // would just retrace the first one.
  if (closed && pts.size() > 2) pts.push_back(pts.front());
  s.Contains = [pts = std::move(pts), h](double x, double y) {
    // A single point has no segment to measure against and becomes a disc of the stroke's width.
    if (pts.size() == 1) return std::hypot(x - pts[0].X, y - pts[0].Y) <= h;
    for (size_t i = 0; i + 1 < pts.size(); ++i)
      if (SegmentDistance({x, y}, pts[i], pts[i + 1]) <= h) return true;
    return false;
  };
  return s;
}

// Angles are in degrees from the right-hand direction and, since y grows downwards, run clockwise
// on the picture: 90 is the bottom and 270 the top. The ends are cut along the radius, not
// rounded.
TShape Arc(double cx, double cy, double r, double width, double fromDeg, double toDeg) {
  if (!(width > 0) || !(r >= 0)) return Empty();
  const double h = width / 2;
  // Decided before the fmod, which would turn a span of 360 into 0 and lose the ring.
  const bool full = toDeg - fromDeg >= 360;
  double span = std::fmod(toDeg - fromDeg, 360.0);
  // An end below the start wraps through 0: from 180 to 80 is -100, which becomes a span of 260.
  if (span < 0) span += 360;
  return {cx - r - h, cy - r - h, cx + r + h, cy + r + h, [=](double x, double y) {
            const double d = std::hypot(x - cx, y - cy);
            if (std::fabs(d - r) > h) return false;
            if (full) return true;
            // The angle is measured from the start of the arc and brought into 0..360, so a single
            // comparison with the span works even when the arc crosses 0.
            double a = std::atan2(y - cy, x - cx) * 180 / Pi - fromDeg;
            a = std::fmod(a, 360.0);
            if (a < 0) a += 360;
            return a <= span;
          }};
}

// Merging shapes before filling gives them one gradient and one edge; two separate fills would
// blend twice where they overlap.
TShape Union(TShape a, TShape b) {
  TShape s{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
           std::max(a.Bottom, b.Bottom), nullptr};
  s.Contains = [fa = std::move(a.Contains), fb = std::move(b.Contains)](double x, double y) {
    return fa(x, y) || fb(x, y);
  };
  return s;
}

// When the two boxes lie apart the result's Left may pass its Right; Fill's loops then find
// nothing to paint.
TShape Intersect(TShape a, TShape b) {
  TShape s{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
           std::min(a.Bottom, b.Bottom), nullptr};
  s.Contains = [fa = std::move(a.Contains), fb = std::move(b.Contains)](double x, double y) {
    return fa(x, y) && fb(x, y);
  };
  return s;
}

// Keeps the box of a, which may be larger than what is left. That costs some extra samples but
// does not change the picture.
TShape Subtract(TShape a, TShape b) {
  TShape s{a.Left, a.Top, a.Right, a.Bottom, nullptr};
  s.Contains = [fa = std::move(a.Contains), fb = std::move(b.Contains)](double x, double y) {
    return fa(x, y) && !fb(x, y);
  };
  return s;
}

// Blends the four channels separately, alpha included, on colours that are not premultiplied.
// Halfway between channel values 0 and 255 is 127.5, rounded to 128. Gradients lean on the
// clamping of t to hold their end colours outside their range.
uint32_t Mix(uint32_t a, uint32_t b, double t) {
  t = std::min(1.0, std::max(0.0, t));
  auto m = [t](int u, int v) { return int(std::lround(u + (v - u) * t)); };
  return Argb(m(ChannelA(a), ChannelA(b)), m(ChannelR(a), ChannelR(b)), m(ChannelG(a), ChannelG(b)),
              m(ChannelB(a), ChannelB(b)));
}

uint32_t WithAlpha(uint32_t rgb, int alpha) {
  return (rgb & 0xFFFFFF) | uint32_t(std::min(255, std::max(0, alpha))) << 24;
}

TPaint LinearGradient(TPoint p0, uint32_t c0, TPoint p1, uint32_t c1) {
  return LinearGradient(p0, p1, {{0.0, c0}, {1.0, c1}});
}

TPaint LinearGradient(TPoint p0, TPoint p1, std::vector<std::pair<double, uint32_t>> stops) {
  // The paint reads the first and last stop without a check, so an empty list has to be refused
  // here.
  if (stops.empty()) throw std::invalid_argument("LinearGradient: no colour stops");
  if (!std::is_sorted(stops.begin(), stops.end(),
                      [](const auto& l, const auto& r) { return l.first < r.first; }))
    throw std::invalid_argument("LinearGradient: stops are not in increasing order");
  const double dx = p1.X - p0.X, dy = p1.Y - p0.Y, len2 = dx * dx + dy * dy;
  return [=](double x, double y) {
    // Position along the line from p0 to p1: 0 at p0, 1 at p1, and constant across it. If both
    // points coincide, t is 0.
    const double t = len2 > 0 ? ((x - p0.X) * dx + (y - p0.Y) * dy) / len2 : 0;
    if (t <= stops.front().first) return stops.front().second;
    for (size_t i = 1; i < stops.size(); ++i)
      if (t <= stops[i].first) {
        // Stop i is the first at or beyond t, and the one before it lies below t. With stops at
        // 0.6 and 1.0 and t = 0.8, w is 0.4 and the two colours are mixed half and half.
        const double w = stops[i].first - stops[i - 1].first;
        return Mix(stops[i - 1].second, stops[i].second, w > 0 ? (t - stops[i - 1].first) / w : 1);
      }
    return stops.back().second;
  };
}

// Beyond the radius the outer colour carries on, since Mix clamps; a radius of 0 gives the outer
// colour everywhere.
TPaint RadialGradient(TPoint centre, double radius, uint32_t inner, uint32_t outer) {
  return [=](double x, double y) {
    const double d = std::hypot(x - centre.X, y - centre.Y);
    return Mix(inner, outer, radius > 0 ? d / radius : 1);
  };
}

// ---------------------------------------------------------------------------------------------
// Canvas

TCanvas::TCanvas(int width, int height) : Width_(width), Height_(height) {
  // Checked before the buffer is allocated, so a bad size cannot turn into a huge or wrapped
  // allocation.
  if (width < 1 || height < 1 || width > MaxSide || height > MaxSide)
    throw std::invalid_argument("TCanvas: size " + std::to_string(width) + " x " +
                                std::to_string(height) + " is outside 1.." + std::to_string(MaxSide));
  // Four floats a pixel, in the order red, green, blue, alpha, with colour already multiplied by
  // alpha. All zeros is full transparency.
  Buf_.assign(size_t(width) * size_t(height) * 4, 0.0f);
}

// Replaces the previous clip instead of narrowing it, and affects the fills that follow, not what
// is already painted.
void TCanvas::SetClip(TShape clip) {
  if (!clip.Contains) throw std::invalid_argument("TCanvas::SetClip: shape without a test");
  Clip_ = std::move(clip);
  HasClip_ = true;
}

void TCanvas::ClearClip() {
  Clip_ = TShape{};
  HasClip_ = false;
}

void TCanvas::Fill(const TShape& shape, uint32_t argb) {
  Fill(shape, TPaint([argb](double, double) { return argb; }));
}

// For each pixel in reach, counts how many of its sample points lie in the shape and in the clip,
// then blends the paint's colour over the pixel with its alpha scaled by that share. This is what
// smooths the edges.
void TCanvas::Fill(const TShape& shape, const TPaint& paint) {
  if (!shape.Contains || !paint) throw std::invalid_argument("TCanvas::Fill: empty shape or paint");
  double l = shape.Left, t = shape.Top, r = shape.Right, b = shape.Bottom;
  if (HasClip_) {
    l = std::max(l, Clip_.Left);
    t = std::max(t, Clip_.Top);
    r = std::min(r, Clip_.Right);
    b = std::min(b, Clip_.Bottom);
  }
  // Clamp in double first: a NaN or huge bound must not reach an int conversion.
  auto toPixel = [](double v, int hi, bool up) {
    // A NaN edge becomes 0, which on the right or bottom side leaves the loops without a pixel.
    if (!(v == v)) return 0;
    v = std::min(double(hi), std::max(0.0, up ? std::ceil(v) : std::floor(v)));
    return int(v);
  };
  // Left and top round down, right and bottom round up, so pixels the shape merely touches are
  // visited too; the upper bounds are exclusive.
  const int x0 = toPixel(l, Width_, false), x1 = toPixel(r, Width_, true);
  const int y0 = toPixel(t, Height_, false), y1 = toPixel(b, Height_, true);
  constexpr int S = Samples;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      int hits = 0;
      for (int sy = 0; sy < S; ++sy)
        for (int sx = 0; sx < S; ++sx) {
          // Samples sit at the centres of an S x S grid inside the pixel, away from its borders.
          const double px = x + (sx + 0.5) / S, py = y + (sy + 0.5) / S;
          if (shape.Contains(px, py) && (!HasClip_ || Clip_.Contains(px, py))) ++hits;
        }
      if (hits == 0) continue;
      // The paint is asked once, at the pixel's centre; coverage is what varies between the
      // samples. Pixels without a hit have been skipped already.
      const uint32_t c = paint(x + 0.5, y + 0.5);
      const float a = ChannelA(c) / 255.0f * float(hits) / float(S * S);
      float* d = &Buf_[(size_t(y) * size_t(Width_) + size_t(x)) * 4];
      // Source-over blending on premultiplied values. Opaque white covering half of an opaque
      // black pixel has a = 0.5, giving colour 1 * 0.5 + 0 * 0.5 = 0.5 and alpha 0.5 + 1 * 0.5 =
      // 1.
      const float keep = 1 - a;
      d[0] = ChannelR(c) / 255.0f * a + d[0] * keep;
      d[1] = ChannelG(c) / 255.0f * a + d[1] * keep;
      d[2] = ChannelB(c) / 255.0f * a + d[2] * keep;
      d[3] = a + d[3] * keep;
    }
}

// Leaves the canvas untouched, so drawing could go on afterwards. The pixels are packed as alpha,
// red, green, blue from the high byte down, still premultiplied, row by row from the top.
TPicture TCanvas::Picture() const {
  TPicture p;
  p.Width = Width_;
  p.Height = Height_;
  p.Pixels.resize(size_t(Width_) * size_t(Height_));
  for (size_t i = 0; i < p.Pixels.size(); ++i) {
    const float* s = &Buf_[i * 4];
    auto byte = [](float v) { return int(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255)); };
    const int a = byte(s[3]);
    // Rounding may push a colour byte past alpha; premultiplied data must never do that.
    p.Pixels[i] = Argb(a, std::min(a, byte(s[0])), std::min(a, byte(s[1])), std::min(a, byte(s[2])));
  }
  return p;
}

// ---------------------------------------------------------------------------------------------
// The pictures

namespace {

constexpr uint32_t White = 0xFFFFFFFF, Black = 0xFF000000;

// White takes over the alpha of c first, so a translucent colour gets lighter without getting more
// opaque; Darker does the same with black.
uint32_t Lighter(uint32_t c, double t) { return Mix(c, WithAlpha(White, ChannelA(c)), t); }
uint32_t Darker(uint32_t c, double t) { return Mix(c, WithAlpha(Black, ChannelA(c)), t); }

// Both points share x = 0, so the colour depends on y alone.
TPaint Vertical(double top, uint32_t c0, double bottom, uint32_t c1) {
  return LinearGradient({0, top}, c0, {0, bottom}, c1);
}

// Outline by overpainting: the outer shape in the outline colour, then the inner one inset over it.
void FillOutlined(TCanvas& c, const TShape& outer, const TShape& inner, uint32_t outline,
                  const TPaint& fill) {
  c.Fill(outer, outline);
  c.Fill(inner, fill);
}

void FillOutlined(TCanvas& c, const TShape& outer, const TShape& inner, uint32_t outline, uint32_t fill) {
  c.Fill(outer, outline);
  c.Fill(inner, fill);
}

// Unlike FillOutlined, the stroke goes on last and is centred on the edge, so the figure grows by
// half the width beyond its points. It needs no separate inner shape.
void FillPolygonOutlined(TCanvas& c, const std::vector<TPoint>& pts, double width, uint32_t outline,
                         const TPaint& fill) {
  c.Fill(Polygon(pts), fill);
  c.Fill(Polyline(pts, width, true), outline);
}

void FillPolygonOutlined(TCanvas& c, const std::vector<TPoint>& pts, double width, uint32_t outline,
                         uint32_t fill) {
  c.Fill(Polygon(pts), fill);
  c.Fill(Polyline(pts, width, true), outline);
}

// Mirror of a point about the vertical line x = 20 (portrait centre).
TPoint M(TPoint p) { return {40 - p.X, p.Y}; }

// ---- portraits ----

struct TFace {
  // The four colours come first and have no defaults, so a portrait can name just them and keep
  // the proportions below.
  uint32_t Skin;
  uint32_t Hair;
  uint32_t Eyes;
  uint32_t Lips;
  // In the units of the 40 x 40 portrait; by default the head spans 12.8..27.2 across and
  // 8.2..25.4 down. The helpers place ears, neck and hair relative to these fields, so changing
  // them moves those parts along.
  double Cx = 20, Cy = 16.8, Rx = 7.2, Ry = 8.6;  // head ellipse
  double EyeY = 17.4, EyeDx = 3.2, EyeR = 1.05;
  bool Lashes = false;
  bool Blush = false;
};

// Comes first in a portrait: it covers the whole picture and leaves a clip behind that keeps the
// figure inside the inner panel.
void Frame(TCanvas& c, uint32_t bgTop, uint32_t bgBottom) {
  // The border lies outside the clip that this function sets at its end, so an earlier one has to
  // be lifted.
  c.ClearClip();
  c.Fill(RoundRect(0, 0, 40, 40, 0), 0xFF1E232C);
  c.Fill(RoundRect(0.5, 0.5, 39.5, 39.5, 5), Vertical(0, 0xFFB4BDCC, 40, 0xFF5C6678));
  c.Fill(RoundRect(2, 2, 38, 38, 3.5), Vertical(2, bgTop, 38, bgBottom));
  // A soft light behind the head lifts the figure off the background.
  c.Fill(Circle(20, 15, 14), RadialGradient({20, 15}, 14, WithAlpha(White, 70), WithAlpha(White, 0)));
  // Later shapes may run past the panel on purpose: shoulders starting at 29 end at 49, and the
  // clip cuts them off at 38.
  c.SetClip(RoundRect(2, 2, 38, 38, 3.5));
}

// The block is 20 high and runs off the panel at the bottom, so of its rounded corners the upper
// two are the ones that show.
void Shoulders(TCanvas& c, uint32_t clothes, double top = 29, double half = 15) {
  c.Fill(RoundRect(20 - half, top, 20 + half, top + 20, 9),
         Vertical(top, Lighter(clothes, 0.18), 40, Darker(clothes, 0.3)));
}

void Neck(TCanvas& c, const TFace& f, double bottom = 31) {
  // Starts well inside the head ellipse, so Head, drawn afterwards, hides the upper end and leaves
  // no gap at the chin.
  c.Fill(RoundRect(f.Cx - 3.1, f.Cy + 3, f.Cx + 3.1, bottom, 2), Darker(f.Skin, 0.16));
  // Shadow under the chin.
  c.Fill(Ellipse(f.Cx, f.Cy + f.Ry - 1.2, 3.4, 1.6), WithAlpha(Darker(f.Skin, 0.45), 90));
}

// A dark ellipse makes the edge of the collar, and a smaller one sits over it. The latter uses the
// same 0.16 shade as Neck, so the skin runs on without a seam.
void RoundNeckline(TCanvas& c, const TFace& f, uint32_t clothes, double y = 29.2) {
  c.Fill(Ellipse(20, y, 4.4, 2.6), Darker(clothes, 0.35));
  c.Fill(Ellipse(20, y - 0.6, 3.4, 2.0), Darker(f.Skin, 0.16));
}

// Ears go in before the head, which covers their inner halves. Portraits whose hair hangs over the
// sides pass false.
void Head(TCanvas& c, const TFace& f, bool ears = true) {
  const uint32_t shade = Darker(f.Skin, 0.12);
  if (ears) {
    c.Fill(Ellipse(f.Cx - f.Rx + 0.2, f.EyeY + 0.6, 1.6, 2.3), shade);
    c.Fill(Ellipse(f.Cx + f.Rx - 0.2, f.EyeY + 0.6, 1.6, 2.3), shade);
  }
  c.Fill(Ellipse(f.Cx, f.Cy, f.Rx, f.Ry),
         RadialGradient({f.Cx - 1.5, f.Cy - 2.5}, f.Ry + 1, Lighter(f.Skin, 0.18), shade));
}

// Goes on after Head and before the fringe, so hair can fall over the brows. With mouth false the
// caller paints its own lips, as the beard would otherwise cover them.
void Features(TCanvas& c, const TFace& f, bool mouth = true) {
  const double lx = f.Cx - f.EyeDx, rx = f.Cx + f.EyeDx, ey = f.EyeY;
  const uint32_t brow = Darker(f.Hair, 0.25);
  c.Fill(ThickLine({lx - 1.6, ey - 2.4}, {lx + 1.3, ey - 2.8}, 0.9), brow);
  // The mirror line is x = 20, not f.Cx, so the brows match as long as the face is centred on 20,
  // as the faces here are.
  c.Fill(ThickLine(M({lx - 1.6, ey - 2.4}), M({lx + 1.3, ey - 2.8}), 0.9), brow);
  for (double x : {lx, rx}) {
    // White, iris, pupil and lashes are stacked in this order; each is smaller than or lies over
    // the one before.
    c.Fill(Ellipse(x, ey, f.EyeR + 0.55, f.EyeR * 0.85), 0xFFF6F6F2);
    c.Fill(Circle(x + 0.1, ey, f.EyeR * 0.8), f.Eyes);
    c.Fill(Circle(x + 0.1, ey, f.EyeR * 0.38), 0xFF101010);
    if (f.Lashes) c.Fill(Arc(x, ey + 0.5, f.EyeR + 0.7, 0.7, 200, 340), 0xFF201410);
  }
  if (f.Blush) {
    // Alpha 0x50 is about a third, so the skin's shading still shows through the blush.
    c.Fill(Ellipse(lx - 0.6, ey + 3.0, 1.7, 1.1), 0x50F05060);
    c.Fill(Ellipse(rx + 0.6, ey + 3.0, 1.7, 1.1), 0x50F05060);
  }
  // Nose: a shadow on one side and a hint of nostrils.
  const uint32_t nose = WithAlpha(Darker(f.Skin, 0.4), 150);
  c.Fill(ThickLine({f.Cx + 0.3, ey + 0.6}, {f.Cx - 0.4, ey + 3.3}, 0.8), nose);
  c.Fill(ThickLine({f.Cx - 0.6, ey + 3.5}, {f.Cx + 0.9, ey + 3.6}, 0.7), nose);
  // From 30 to 150 degrees the arc passes through 90, its lowest point, which makes it a smile.
  if (mouth) c.Fill(Arc(f.Cx, ey + 3.4, 2.6, 1.1, 30, 150), f.Lips);
}

// Hair that covers the top of the head: the part of a cap ellipse above a hairline ellipse.
TShape HairCap(const TFace& f, double grow, double hairline, double shift = 0) {
  // A larger hairline lowers the ellipse that is cut away, so the hair comes further down the
  // forehead; grow makes the cap stand out from the head, and shift moves the cut sideways. For
  // the default face with grow 0.9 and hairline 0.2, hair at the middle runs from about y = 6.7 to
  // 11.2.
  return Subtract(Ellipse(f.Cx, f.Cy - 1.2, f.Rx + grow, f.Ry - 0.2 + grow * 0.6),
                  Ellipse(f.Cx + shift, f.Cy + 2.8 + hairline, f.Rx - 0.6, f.Ry));
}

TPaint HairPaint(uint32_t hair, double top = 4, double bottom = 26) {
  return Vertical(top, Lighter(hair, 0.25), bottom, Darker(hair, 0.2));
}

// Shows the usual order of a portrait, back to front: frame, clothes, neck, collar, head,
// features, hair. Swapping steps would let a part cover one that should lie over it.
void YoungMan(TCanvas& c) {
  TFace f{0xFFF0C49E, 0xFF6B4424, 0xFF4A7A3A, 0xFFB0584E};
  Frame(c, 0xFF86D0C8, 0xFF2F7F8A);
  const uint32_t shirt = 0xFF2F6CC0;
  Shoulders(c, shirt);
  Neck(c, f);
  RoundNeckline(c, f, shirt);
  Head(c, f);
  Features(c, f);
  c.Fill(Union(HairCap(f, 0.9, 0.2), Ellipse(17.6, 8.7, 6.5, 2.8)), HairPaint(f.Hair));
  // Sideburns.
  c.Fill(RoundRect(12.6, 14, 14, 18.4, 0.6), Darker(f.Hair, 0.1));
  c.Fill(RoundRect(26, 14, 27.4, 18.4, 0.6), Darker(f.Hair, 0.1));
}

void LongHairWoman(TCanvas& c) {
  TFace f{0xFFF7D4BA, 0xFF9A3E1C, 0xFF3E6EA8, 0xFFD02848};
  f.Lashes = true;
  f.Blush = true;
  Frame(c, 0xFFF6D2A8, 0xFFD88A64);
  const uint32_t top = 0xFF9C3C90;
  Shoulders(c, top, 30, 14);
  // This mass of hair is painted before the neck and head so that it hangs behind them; the fringe
  // follows after the face.
  c.Fill(Union(Ellipse(20, 17, 10.4, 10.6), RoundRect(9.6, 16, 30.4, 35.5, 4.5)),
         HairPaint(f.Hair, 6, 36));
  Neck(c, f, 32);
  c.Fill(Polygon({{15.8, 29.6}, {24.2, 29.6}, {20, 34}}), Darker(f.Skin, 0.16));
  Head(c, f, false);
  Features(c, f);
  // A side-swept fringe, heavier on the left.
  c.Fill(HairCap(f, 1.2, -0.6, 2.6), HairPaint(f.Hair, 6, 20));
  c.Fill(Circle(13.1, 21.3, 0.9), 0xFFF2C84A);
  c.Fill(Circle(26.9, 21.3, 0.9), 0xFFF2C84A);
}

void BeardedMan(TCanvas& c) {
  TFace f{0xFFC88D5E, 0xFF3C2A1E, 0xFF5A3A1E, 0xFF9A4A3A};
  Frame(c, 0xFFAECDEE, 0xFF4E7CB4);
  const uint32_t shirt = 0xFF3E7C3A;
  Shoulders(c, shirt);
  Neck(c, f);
  // Open collar.
  c.Fill(Polygon({{15, 28.6}, {20, 33}, {25, 28.6}, {26.5, 30.5}, {20, 36}, {13.5, 30.5}}),
         Lighter(shirt, 0.3));
  c.Fill(Polygon({{16.2, 28.4}, {23.8, 28.4}, {20, 32.6}}), Darker(f.Skin, 0.16));
  Head(c, f);
  Features(c, f, false);
  const uint32_t beard = 0xFF4A3222;
  // The jaw is a slightly enlarged head ellipse cut off above y = 19, so the beard follows the
  // chin and stands out a little from it.
  const TShape jaw = Intersect(Ellipse(f.Cx, f.Cy + 0.6, f.Rx + 0.5, f.Ry + 0.8),
                               RoundRect(10, f.EyeY + 1.6, 30, 30, 0));
  // The cheeks stay clear above the beard line.
  const TShape cheeks = Union(Ellipse(f.Cx - 3.7, f.EyeY + 2.2, 2.3, 1.7),
                              Ellipse(f.Cx + 3.7, f.EyeY + 2.2, 2.3, 1.7));
  // The cheeks and the tip of the nose are cut out of the beard, letting the skin painted by Head
  // show; painting skin patches on top would lose its shading.
  c.Fill(Subtract(jaw, Union(cheeks, Ellipse(20, f.EyeY + 2.3, 1.3, 1.4))),
         Vertical(18, Lighter(beard, 0.12), 27, Darker(beard, 0.15)));
  // Lips over the beard, then the moustache over the lips: the mouth covers 21.25..22.75 and the
  // moustache reaches down to 21.8, hiding the upper edge.
  c.Fill(Ellipse(20, f.EyeY + 4.6, 1.9, 0.75), 0xFF8A3A34);
  c.Fill(Union(Ellipse(18.3, f.EyeY + 3.5, 2.2, 0.9), Ellipse(21.7, f.EyeY + 3.5, 2.2, 0.9)),
         Lighter(beard, 0.08));
  c.Fill(HairCap(f, 0.8, 0.4), HairPaint(f.Hair));
}

void GirlWithBow(TCanvas& c) {
  TFace f{0xFFFADAC4, 0xFFE0B04C, 0xFF3A7AC8, 0xFFE05A70};
  // A smaller head set lower, with larger eyes, gives a child's proportions. These must be set
  // before the helpers run, since they read the face at each call.
  f.Cy = 18;
  f.Rx = 7.0;
  f.Ry = 7.8;
  f.EyeY = 18.6;
  f.EyeR = 1.25;
  f.Blush = true;
  f.Lashes = true;
  Frame(c, 0xFFC4ECB4, 0xFF62B470);
  const uint32_t dress = 0xFFE8609A;
  Shoulders(c, dress, 30.5, 12.5);
  // Hair behind the head and two bunches at the sides.
  const TPaint hair = HairPaint(f.Hair, 8, 30);
  c.Fill(Ellipse(20, 18, 9.4, 9.6), hair);
  c.Fill(Ellipse(9.6, 24, 2.8, 4.4), hair);
  c.Fill(Ellipse(30.4, 24, 2.8, 4.4), hair);
  Neck(c, f, 32);
  // White round collar.
  c.Fill(Union(Ellipse(17.2, 31.2, 3.4, 1.8), Ellipse(22.8, 31.2, 3.4, 1.8)), 0xFFF8F8F8);
  c.Fill(Ellipse(20, 30.0, 2.5, 1.5), Darker(f.Skin, 0.16));
  Head(c, f, false);
  Features(c, f);
  // Straight-cut fringe.
  c.Fill(Intersect(Ellipse(20, 17, 8.2, 8.4), RoundRect(0, 0, 40, 14.6, 0)), hair);
  // The bow: two wings and a knot, tilted to the right.
  const uint32_t bow = 0xFFE02848;
  // Both wings start at (25.5, 8); the knot is painted last and hides where their outlines meet.
  FillPolygonOutlined(c, {{25.5, 8}, {20.5, 4.2}, {21.2, 11}}, 0.7, Darker(bow, 0.4), bow);
  FillPolygonOutlined(c, {{25.5, 8}, {30.8, 4.6}, {29.6, 11.4}}, 0.7, Darker(bow, 0.4), bow);
  c.Fill(Circle(25.5, 8, 1.6), Lighter(bow, 0.25));
}

void ManWithGlasses(TCanvas& c) {
  TFace f{0xFF8C5A3A, 0xFF1C1816, 0xFF2A1A10, 0xFF6A3228};
  Frame(c, 0xFFF4DC96, 0xFFC89A44);
  const uint32_t suit = 0xFF3A404C;
  Shoulders(c, suit);
  Neck(c, f);
  // White shirt, tie and knot are stacked over the neck in that order; the head follows and covers
  // whatever reaches under the chin.
  c.Fill(Polygon({{15.4, 28.4}, {24.6, 28.4}, {20, 37}}), 0xFFF4F4F4);
  c.Fill(Polygon({{19, 30.4}, {21, 30.4}, {21.6, 36}, {20, 38}, {18.4, 36}}), 0xFFC82828);
  c.Fill(Polygon({{18.8, 29.4}, {21.2, 29.4}, {20.8, 31}, {19.2, 31}}), 0xFFA01E1E);
  Head(c, f);
  Features(c, f);
  c.Fill(HairCap(f, 0.5, 0.9), HairPaint(f.Hair));
  // Glasses: two frames, tinted lenses, a bridge and the arms to the ears.
  const uint32_t rim = 0xFF141414;
  for (double cx : {f.Cx - f.EyeDx, f.Cx + f.EyeDx}) {
    const TShape outer = RoundRect(cx - 2.7, f.EyeY - 2.0, cx + 2.7, f.EyeY + 2.0, 1.2);
    const TShape inner = RoundRect(cx - 1.9, f.EyeY - 1.3, cx + 1.9, f.EyeY + 1.3, 0.7);
    // The lens is a faint tint, alpha 0x30, and the rim is a ring with its middle cut out.
    // Outlining by overpainting, as elsewhere, would hide the eyes beneath.
    c.Fill(inner, 0x3090C8F0);
    c.Fill(Subtract(outer, inner), rim);
  }
  // The frames end at 19.5 and begin again at 20.5, so a bridge from 19.3 to 20.7 overlaps both
  // and leaves no gap.
  c.Fill(ThickLine({19.3, f.EyeY - 0.8}, {20.7, f.EyeY - 0.8}, 0.8), rim);
  c.Fill(ThickLine({14.4, f.EyeY - 0.8}, {12.9, f.EyeY - 0.4}, 0.8), rim);
  c.Fill(ThickLine({25.6, f.EyeY - 0.8}, {27.1, f.EyeY - 0.4}, 0.8), rim);
}

void OldWoman(TCanvas& c) {
  TFace f{0xFFF2D8C8, 0xFFD6D6DC, 0xFF6A7A8A, 0xFFB86A72};
  f.Blush = true;
  Frame(c, 0xFFB894CE, 0xFF5E4484);
  const uint32_t shawl = 0xFF7A2E48;
  Shoulders(c, shawl);
  Neck(c, f);
  RoundNeckline(c, f, shawl, 29.6);
  // A string of pearls.
  for (int i = 0; i <= 6; ++i) {
    // Seven pearls at steps of 23.3 degrees, from 20 to 159.8. Sines are positive there and y
    // grows downwards, so the string sags; the smaller vertical radius flattens it.
    const double a = (20 + i * 23.3) * Pi / 180;
    c.Fill(Circle(20 + 4.6 * std::cos(a), 27.8 + 3.2 * std::sin(a), 0.75), 0xFFF8F4EC);
  }
  Head(c, f);
  Features(c, f);
  const uint32_t line = WithAlpha(Darker(f.Skin, 0.35), 110);
  for (double s : {-1.0, 1.0}) {  // crow's feet and smile lines
    c.Fill(ThickLine({20 + s * 5.3, f.EyeY + 0.2}, {20 + s * 6.2, f.EyeY + 0.9}, 0.5), line);
    c.Fill(ThickLine({20 + s * 3.4, f.EyeY + 2.8}, {20 + s * 3.9, f.EyeY + 5.2}, 0.6), line);
  }
  const TPaint hair = HairPaint(f.Hair, 2, 22);
  // The bun comes before the cap of hair, which covers its lower edge.
  c.Fill(Circle(20, 6.8, 3.6), hair);
  c.Fill(Union(HairCap(f, 1.6, 0.4), Union(Ellipse(13.2, 14, 2.2, 4.4), Ellipse(26.8, 14, 2.2, 4.4))),
         hair);
  c.Fill(Arc(20, 6.8, 2.2, 0.5, 200, 320), WithAlpha(Darker(f.Hair, 0.3), 160));
}

void UnknownFigure(TCanvas& c) {
  Frame(c, 0xFFA2A8B0, 0xFF5E646C);
  const uint32_t figure = 0xFF464B54;
  // The three parts share one flat colour, so their overlaps do not show and they read as a single
  // silhouette.
  c.Fill(RoundRect(5, 29, 35, 49, 9), figure);
  c.Fill(RoundRect(16.8, 20, 23.2, 31, 2), figure);
  c.Fill(Ellipse(20, 16.2, 7.6, 8.8), figure);
  const uint32_t mark = 0xFFE6E8EC;
  // A question mark: the hook spans 260 degrees from the left over the top and ends near (20.5,
  // 16.6), where the stem below takes over.
  c.Fill(Arc(20, 13.6, 3.1, 2.2, 180, 80), mark);
  c.Fill(ThickLine({20.5, 16.6}, {20, 19.4}, 2.2), mark);
  c.Fill(Circle(20, 22.8, 1.35), mark);
}

// ---- small marks ----

void Dot(TCanvas& c, uint32_t colour) {
  // The dark disc stays visible as a rim 0.85 wide around the lighter one, whose highlight is set
  // up and to the left.
  c.Fill(Circle(4, 4, 3.6), Darker(colour, 0.55));
  c.Fill(Circle(4, 4, 2.75), RadialGradient({3.2, 3.1}, 3.6, Lighter(colour, 0.55), colour));
}

void Badge(TCanvas& c, const TShape& outer, const TShape& inner, uint32_t colour) {
  FillOutlined(c, outer, inner, Darker(colour, 0.55),
               RadialGradient({3, 2.6}, 6, Lighter(colour, 0.5), colour));
}

// Points alternate between the outer radius at even steps and the inner one at odd steps. Five
// points give ten corners 36 degrees apart, and a turn of -90 puts the first tip straight up.
std::vector<TPoint> Star(double cx, double cy, double r1, double r2, int points, double turnDeg) {
  std::vector<TPoint> pts;
  for (int i = 0; i < points * 2; ++i) {
    const double a = (turnDeg + i * 180.0 / points) * Pi / 180;
    const double r = i % 2 ? r2 : r1;
    pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return pts;
}

// ---- menu pictures ----

void Page(TCanvas& c, double l, double t, double r, double b) {
  const uint32_t ink = 0xFF4A6688;
  FillOutlined(c, RoundRect(l, t, r, b, 1), RoundRect(l + 1, t + 1, r - 1, b - 1, 0.3), ink,
               Vertical(t, 0xFFFFFFFF, b, 0xFFDCE4EE));
  // Text lines follow the page's height: a page from 1 to 12 gets them at 4.5, 6.5 and 8.5, and
  // 10.5 is left out as it meets the limit.
  for (double y = t + 3.5; y < b - 1.5; y += 2)
    c.Fill(ThickLine({l + 2.5, y}, {r - 2.5, y}, 1), 0xFF9AB0CC);
}

// A rectangle along the line from a to b, halfWidth to either side. The corners come as a, b, b,
// a, so 0 and 3 form the end at a, which the eraser picture relies on. The two points must differ,
// as the length is a divisor.
std::vector<TPoint> Box(TPoint a, TPoint b, double halfWidth) {
  const double len = std::hypot(b.X - a.X, b.Y - a.Y);
  const double nx = -(b.Y - a.Y) / len * halfWidth, ny = (b.X - a.X) / len * halfWidth;
  return {{a.X + nx, a.Y + ny}, {b.X + nx, b.Y + ny}, {b.X - nx, b.Y - ny}, {a.X - nx, a.Y - ny}};
}

// Both dark strokes are laid down before both coloured ones, so ring and bar join without a dark
// line between them. The factor 0.7071 puts the bar's ends on the ring at 45 degrees, and the edge
// shows 0.6 on each side.
void NoSign(TCanvas& c, double cx, double cy, double r, double w, uint32_t colour, uint32_t edge) {
  const double d = r * 0.7071;
  c.Fill(Arc(cx, cy, r, w + 1.2, 0, 360), edge);
  c.Fill(ThickLine({cx - d, cy - d}, {cx + d, cy + d}, w + 1.2), edge);
  c.Fill(Arc(cx, cy, r, w, 0, 360), colour);
  c.Fill(ThickLine({cx - d, cy - d}, {cx + d, cy + d}, w), colour);
}

// Draws in a 16 x 16 space on an empty canvas. The case numbers are the picture numbers, and a
// number without a case leaves the canvas transparent.
void DrawMenu(TCanvas& c, int n) {
  switch (n) {
    case 0:  // copy
      Page(c, 1, 1, 10, 12);
      // The second page overlaps the first, so it has to come after it.
      Page(c, 6, 4, 15, 15);
      break;
    case 1: {  // clear: an eraser leaving a trace
      c.Fill(ThickLine({2, 14.5}, {14, 14.5}, 1), 0xFF9A9A9A);
      const TPoint a{3.6, 12.2}, m{7.2, 8.6}, b{13, 2.8};
      const uint32_t edge = 0xFF3A3A48;
      // The two halves meet at m. The outline is drawn afterwards around the whole length, and the
      // seam uses corners 0 and 3 of the upper half, its end at m.
      c.Fill(Polygon(Box(a, m, 2.9)), Vertical(6, 0xFFFFA8B4, 15, 0xFFD84E64));
      c.Fill(Polygon(Box(m, b, 2.9)), Vertical(0, 0xFF8AB4F4, 12, 0xFF2C5EC0));
      c.Fill(Polyline(Box(a, b, 2.9), 1, true), edge);
      c.Fill(ThickLine(Box(m, b, 2.9)[0], Box(m, b, 2.9)[3], 0.9), edge);
      break;
    }
    case 2:  // find
      // The handle goes in before the lens ring, which covers its upper end.
      c.Fill(ThickLine({10, 10}, {14.2, 14.2}, 3.6), 0xFF3A2410);
      c.Fill(ThickLine({10.3, 10.3}, {14, 14}, 2), 0xFFA86A2E);
      c.Fill(Circle(6.5, 6.5, 3.9), 0xC8BCE0FA);
      c.Fill(Arc(6.5, 6.5, 2.4, 1, 190, 260), 0xF0FFFFFF);
      c.Fill(Arc(6.5, 6.5, 4.5, 1.6, 0, 360), 0xFF34485C);
      break;
    case 3: {  // voting: a ballot with a tick going into a box
      // The ballot reaches down to 10 and the box, painted later, starts at 8, so the paper
      // appears to sink into it; the tick keeps to the part above.
      FillOutlined(c, RoundRect(4.5, 1, 11.5, 10, 0.6), RoundRect(5.5, 2, 10.5, 10, 0), 0xFF5A6470,
                   0xFFFFFFFF);
      c.Fill(Polyline({{6.4, 5.4}, {7.7, 6.9}, {9.9, 3.4}}, 1.2, false), 0xFF1E9A3A);
      FillOutlined(c, RoundRect(1, 8, 15, 15, 1), RoundRect(2, 9, 14, 14, 0.4), 0xFF1E3A6E,
                   Vertical(9, 0xFF6A9AE8, 14, 0xFF2A5AB0));
      c.Fill(RoundRect(4, 9, 12, 10.2, 0.4), 0xFF0E1E3A);
      break;
    }
    case 4: {  // ignore: a person crossed out
      const uint32_t who = 0xFF6A707A;
      c.Fill(Circle(8, 6, 2.7), who);
      // The rounded block runs down to 18 and is cut flat at 13.2, which keeps round shoulders
      // without a round bottom.
      c.Fill(Intersect(RoundRect(3, 9.4, 13, 18, 4), RoundRect(0, 0, 16, 13.2, 0)), who);
      NoSign(c, 8, 8, 6.1, 1.7, 0xFFE02424, 0xFF5A0A0A);
      break;
    }
    case 5: {  // save
      const std::vector<TPoint> body{{1, 1}, {13, 1}, {15, 3}, {15, 15}, {1, 15}};
      c.Fill(Polygon(body), 0xFF162C5A);
      c.Fill(Polygon({{2, 2}, {12.6, 2}, {14, 3.4}, {14, 14}, {2, 14}}),
             Vertical(2, 0xFF4A7AD0, 14, 0xFF24509E));
      c.Fill(RoundRect(4, 1, 12, 6, 0.5), 0xFFCDD2DA);
      c.Fill(RoundRect(9, 2, 11, 5, 0.3), 0xFF3A4250);
      c.Fill(RoundRect(3, 8.5, 13, 15, 0.8), 0xFFF6F6F6);
      c.Fill(ThickLine({4.5, 10.5}, {11.5, 10.5}, 1), 0xFFB8C4D4);
      c.Fill(ThickLine({4.5, 12.5}, {11.5, 12.5}, 1), 0xFFB8C4D4);
      break;
    }
    case 6: {  // spare: a speech bubble
      const uint32_t edge = 0xFF2A5E9E;
      const TShape tail = Polygon({{3.6, 9.6}, {2.6, 15}, {8.4, 10.4}});
      const TShape tailIn = Polygon({{4.6, 9.4}, {3.8, 13.2}, {7.4, 10}});
      // Bubble and tail are joined before filling, both outside and inside, so no outline crosses
      // the place where they meet.
      c.Fill(Union(RoundRect(0.5, 1.5, 15.5, 11.5, 3.6), tail), edge);
      c.Fill(Union(RoundRect(1.5, 2.5, 14.5, 10.5, 2.8), tailIn), Vertical(2, 0xFFFFFFFF, 12, 0xFFD6E6F8));
      for (double x : {5.0, 8.0, 11.0}) c.Fill(Circle(x, 6.5, 1.0), edge);
      break;
    }
    case 7: {  // print
      // Back to front: the sheet going in, the body across its lower part, then the printed sheet
      // over the body.
      FillOutlined(c, RoundRect(3.5, 0.5, 12.5, 7, 0.4), RoundRect(4.5, 1.5, 11.5, 7, 0), 0xFF6A6A6A,
                   0xFFFFFFFF);
      FillOutlined(c, RoundRect(0.5, 5.5, 15.5, 12.5, 1.6), RoundRect(1.5, 6.5, 14.5, 11.5, 1),
                   0xFF3A3E46, Vertical(6, 0xFFD8DCE4, 12, 0xFF8A909C));
      c.Fill(Circle(12.6, 8.2, 0.9), 0xFF30D050);
      FillOutlined(c, RoundRect(3.5, 10, 12.5, 15.5, 0.4), RoundRect(4.5, 10, 11.5, 14.5, 0),
                   0xFF6A6A6A, 0xFFFFFFFF);
      c.Fill(ThickLine({5.5, 12.5}, {10.5, 12.5}, 1), 0xFF9AB0CC);
      break;
    }
    case 8: {  // switch channel: two arrows going opposite ways
      const std::vector<TPoint> right{{1.5, 3.5}, {9.5, 3.5}, {9.5, 0.8}, {14.6, 5},
                                      {9.5, 9.2}, {9.5, 6.5}, {1.5, 6.5}};
      std::vector<TPoint> left;
      // Mirrors the arrow about x = 8 and moves it 6 down, so the tip (14.6, 5) becomes (1.4, 11).
      // This reverses the order round the outline, which Polygon's nonzero rule allows.
      for (const TPoint& p : right) left.push_back({16 - p.X, p.Y + 6});
      FillPolygonOutlined(c, right, 1, 0xFF143C74, Vertical(1, 0xFF7AB4FF, 9, 0xFF2A6ED0));
      FillPolygonOutlined(c, left, 1, 0xFF125A24, Vertical(7, 0xFF7ADC8A, 15, 0xFF22A040));
      break;
    }
  }
}

// ---- cursors ----

enum : uint8_t { Clear = 0, Ink = 1, Paper = 2 };

// Indexed by row, then column, with each cell holding Clear, Ink or Paper; a new image is entirely
// clear.
struct TMonoImage {
  int HotX = 0, HotY = 0;
  uint8_t Px[32][32] = {};
};

// Parts are listed top first. A pixel belongs to the first part that contains its centre; it is
// ink when a 4-neighbour is outside or belongs to a part lying underneath, so every part gets a
// one-pixel outline drawn on its own side; the rest is paper.
TMonoImage Outline(const std::vector<TShape>& parts, const TShape& details, int hotX, int hotY) {
  constexpr int None = -1;
  int owner[32][32];
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      owner[y][x] = None;
      // Stops at the first part that contains the pixel's centre, which is how an earlier part
      // hides a later one.
      for (int i = 0; i < int(parts.size()) && owner[y][x] == None; ++i)
        if (parts[size_t(i)].Contains(x + 0.5, y + 0.5)) owner[y][x] = i;
    }
  auto below = [&](int x, int y, int part) {
    // Beyond the grid counts as outside, so a part that touches the border, such as the finger at
    // row 0, still gets its outline there.
    if (x < 0 || y < 0 || x >= 32 || y >= 32 || owner[y][x] == None) return true;
    return owner[y][x] > part;
  };
  TMonoImage m;
  m.HotX = hotX;
  m.HotY = hotY;
  // A second pass is needed because the outline looks at neighbours to the right and below, whose
  // owners must already be known.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const int part = owner[y][x];
      if (part == None) continue;
      const bool edge = below(x - 1, y, part) || below(x + 1, y, part) || below(x, y - 1, part) ||
                        below(x, y + 1, part);
      // Details add ink just within pixels that some part owns; elsewhere the loop has moved on
      // and the pixel stays clear.
      m.Px[y][x] = edge || details.Contains(x + 0.5, y + 0.5) ? Ink : Paper;
    }
  return m;
}

// Low byte first, as the cursor format requires; bits above the sixteenth are dropped.
void Put16(std::vector<uint8_t>& v, unsigned x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}

void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

// Writes a complete single-image cursor file: a 6-byte directory, a 16-byte entry, a 40-byte
// bitmap header, two palette colours and two one-bit masks. The fields have no padding, so each
// Put call must keep its width and place.
std::vector<uint8_t> CurFile(const TMonoImage& m) {
  // One row is 32 bits, exactly the 4 bytes to which bitmap rows are padded, so a mask takes 128
  // bytes and the image 40 + 8 + 256 = 304.
  constexpr uint32_t Header = 40, Palette = 8, MaskBytes = 32 * 4;
  constexpr uint32_t ImageBytes = Header + Palette + 2 * MaskBytes;
  std::vector<uint8_t> f;
  // Directory: reserved, type 2 (cursor), one image.
  Put16(f, 0);
  Put16(f, 2);
  Put16(f, 1);
  // Entry: 32 x 32, two colours; for cursors the planes/bit count fields carry the hot spot.
  f.push_back(32);
  f.push_back(32);
  f.push_back(2);
  f.push_back(0);
  Put16(f, unsigned(m.HotX));
  Put16(f, unsigned(m.HotY));
  Put32(f, ImageBytes);
  // Offset of the image from the start of the file: 6 bytes of directory plus 16 of entry.
  Put32(f, 22);
  // The bitmap header counts both masks in the height.
  Put32(f, Header);
  Put32(f, 32);
  Put32(f, 64);
  Put16(f, 1);
  Put16(f, 1);
  Put32(f, 0);
  Put32(f, 2 * MaskBytes);
  Put32(f, 0);
  Put32(f, 0);
  Put32(f, 2);
  Put32(f, 0);
  // Palette entry 0 is black and entry 1 white, so a set bit in the first mask means paper.
  Put32(f, 0x00000000);
  Put32(f, 0x00FFFFFF);
  // XOR then AND, rows bottom-up. Ink: and 0 xor 0; paper: and 0 xor 1; clear: and 1 xor 0.
  for (int pass = 0; pass < 2; ++pass)
    for (int y = 31; y >= 0; --y)
      for (int byte = 0; byte < 4; ++byte) {
        uint8_t bits = 0;
        for (int i = 0; i < 8; ++i) {
          const uint8_t p = m.Px[y][byte * 8 + i];
          const bool set = pass == 0 ? p == Paper : p == Clear;
          // The leftmost pixel is the highest bit: column 0 sets 0x80 in byte 0 and column 9 sets
          // 0x40 in byte 1.
          if (set) bits |= uint8_t(0x80 >> i);
        }
        f.push_back(bits);
      }
  return f;
}

}  // namespace

TPicture Portrait(int n) {
  CheckIndex("Portrait", n, PortraitCount);
  TCanvas c(40, 40);
  switch (n) {
    case 0: YoungMan(c); break;
    case 1: LongHairWoman(c); break;
    case 2: BeardedMan(c); break;
    case 3: GirlWithBow(c); break;
    case 4: ManWithGlasses(c); break;
    case 5: OldWoman(c); break;
  }
  return c.Picture();
}

TPicture UnknownPortrait() {
  TCanvas c(40, 40);
  UnknownFigure(c);
  return c.Picture();
}

TPicture ColourSample(int n) {
  CheckIndex("ColourSample", n, 6);
  // Alpha is forced to full, whatever the table holds in the top byte, so the sample comes out
  // opaque.
  const uint32_t colour = NameColours[n] | 0xFF000000;
  TCanvas c(40, 40);
  c.Fill(RoundRect(2, 2, 38, 38, 7.5), Darker(colour, 0.6));
  // The middle band is the exact name colour; light above, shade below.
  c.Fill(RoundRect(3.2, 3.2, 36.8, 36.8, 6.5),
         LinearGradient({0, 3}, {0, 37},
                        {{0.0, Lighter(colour, 0.55)}, {0.4, colour}, {0.6, colour},
                         {1.0, Darker(colour, 0.35)}}));
  // The gloss fades over 4.7..12.3, exactly the ellipse's height, and ends fully transparent, so
  // it has no visible lower edge.
  c.Fill(Ellipse(20, 8.5, 12.5, 3.8), Vertical(4.7, 0x90FFFFFF, 12.3, 0x00FFFFFF));
  return c.Picture();
}

// The canvas around the sign stays transparent, and the sign itself is slightly translucent, so a
// picture beneath it remains recognisable.
TPicture IgnoredOverlay() {
  TCanvas c(40, 40);
  NoSign(c, 20, 20, 16.6, 2.8, 0xE8E01E1E, 0xB0200000);
  return c.Picture();
}

// Numbers in range without a drawing return an empty 8 x 8 picture instead of failing; those
// outside the range throw.
TPicture AddInfoMark(int n) {
  CheckIndex("AddInfoMark", n, AddInfoMarkCount);
  TCanvas c(8, 8);
  switch (n) {
    case 0: Dot(c, 0xFF9C9C9C); break;  // window hidden
    case 1: Dot(c, 0xFFF4D020); break;  // visible, not in front
    case 2: Dot(c, 0xFF2EC448); break;  // at the screen
    case 3: Dot(c, 0xFF3A8EF6); break;  // hidden, keyhole open
    case 4:                             // away: a clock face in an orange rim
      c.Fill(Circle(4, 4, 3.8), 0xFFB04A00);
      c.Fill(Circle(4, 4, 3.0), 0xFFFF8A10);
      c.Fill(Circle(4, 4, 2.1), 0xFFFFF6E6);
      c.Fill(ThickLine({4, 4}, {4, 2.2}, 0.8), 0xFF3A2410);
      c.Fill(ThickLine({4, 4}, {5.5, 4.7}, 0.8), 0xFF3A2410);
      break;
    case 6:  // do not disturb
      Dot(c, 0xFFE02828);
      c.Fill(RoundRect(1.8, 3.35, 6.2, 4.65, 0.4), White);
      break;
    case 8:
      Badge(c, RoundRect(0.3, 0.3, 7.7, 7.7, 1.8), RoundRect(1.2, 1.2, 6.8, 6.8, 1.1), 0xFF2E6ED8);
      break;
    case 9:
      // The diamond's corners lie 0.2 outside the 8 x 8 canvas; Fill limits its loops to the
      // canvas, so they are simply cut off.
      Badge(c, Polygon({{4, -0.2}, {8.2, 4}, {4, 8.2}, {-0.2, 4}}),
            Polygon({{4, 1.1}, {6.9, 4}, {4, 6.9}, {1.1, 4}}), 0xFFA050E0);
      break;
    case 10:
      Badge(c, Polygon({{4, 0}, {8, 7.6}, {0, 7.6}}), Polygon({{4, 2}, {6.5, 6.7}, {1.5, 6.7}}),
            0xFF18B4A4);
      break;
    case 11:
      // The inner star has smaller radii but the same centre and turn, which leaves a rim along
      // each arm.
      Badge(c, Polygon(Star(4, 4.3, 4.3, 1.9, 5, -90)), Polygon(Star(4, 4.3, 3.0, 1.3, 5, -90)),
            0xFFF4C21C);
      break;
    default: break;  // 5 and 7 have no meaning: nothing is shown
  }
  return c.Picture();
}

TPicture MenuPicture(int n) {
  CheckIndex("MenuPicture", n, MenuPictureCount);
  TCanvas c(16, 16);
  DrawMenu(c, n);
  return c.Picture();
}

TPicture BeepSign() {
  TCanvas c(32, 32);
  // Bell profile: a dome, then sides flaring to the rim.
  std::vector<TPoint> right;
  // Samples the right half of the profile at 25 heights; hw is the bell's half width at each.
  for (int i = 0; i <= 24; ++i) {
    const double y = 6 + i * 0.75;  // 6 .. 24
    double hw;
    // The two formulas meet without a step: at y = 9.5 the root is 1 and both give 5.2. From there
    // the sides widen to about 9.5 at y = 24.
    if (y < 9.5)
      hw = 5.2 * std::sqrt(std::max(0.0, (y - 5.6) / 3.9));
    else
      hw = 5.2 + 0.05 * (y - 9.5) + 0.017 * (y - 9.5) * (y - 9.5);
    right.push_back({16 + hw, y});
  }
  std::vector<TPoint> bell;
  for (const TPoint& p : right) bell.push_back(p);
  // Returns up the left side in reverse order, mirrored about x = 16, so the outline runs once
  // round the bell without crossing itself.
  for (auto it = right.rbegin(); it != right.rend(); ++it) bell.push_back({32 - it->X, it->Y});
  const uint32_t edge = 0xFF5A3A06;
  const TPaint gold = LinearGradient({8, 0}, {24, 0},
                                     {{0.0, 0xFFB8800E}, {0.35, 0xFFFFE680}, {1.0, 0xFF9A6604}});
  // Clapper and top knob are painted before the body, which hides the halves that reach into it.
  c.Fill(Circle(16, 26.2, 2.6), edge);
  c.Fill(Circle(16, 26.2, 1.7), gold);
  c.Fill(Circle(16, 4.8, 2.2), edge);
  c.Fill(Circle(16, 4.8, 1.3), gold);
  FillPolygonOutlined(c, bell, 1.2, edge, gold);
  FillOutlined(c, RoundRect(6, 22.4, 26, 25.6, 1.6), RoundRect(6.8, 23.2, 25.2, 24.8, 0.8), edge, gold);
  const uint32_t wave = 0xFF5CB0FF;
  // Two arcs on each side, 64 degrees wide; 148..212 is the mirror image of -32..32.
  for (double r : {10.8, 13.8}) {
    c.Fill(Arc(16, 14, r, 1.7, -32, 32), wave);
    c.Fill(Arc(16, 14, r, 1.7, 148, 212), wave);
  }
  return c.Picture();
}

std::vector<uint8_t> JumpCursorFile() {
  // A hand pointing up: the index finger reaching row 0, three fingers folded over the palm, the
  // thumb on the left, a cuff at the wrist.
  // Finger ends inside the palm are cut straight so they meet it along one knuckle line.
  const TShape knuckles = RoundRect(0, 0, 32, 17.5, 0);
  // Order decides the outlines: the fingers lie over the palm and draw their own edges on it,
  // while thumb and cuff are listed later and disappear beneath it.
  const std::vector<TShape> hand{
      Intersect(RoundRect(4, 0, 9, 20, 2.5), knuckles),  // index finger
      Intersect(RoundRect(8.5, 7.4, 12.6, 20, 2), knuckles),
      Intersect(RoundRect(12, 8.4, 16.4, 20, 2), knuckles),
      Intersect(RoundRect(15.8, 9.8, 20.2, 20, 2), knuckles),
      RoundRect(4, 12.5, 20.2, 25.2, 4.2),               // palm
      ThickLine({7, 21}, {2.1, 13.8}, 4.5),              // thumb, along the palm's side
      RoundRect(6, 24.2, 19, 31, 0.8),                   // cuff
  };
  // The hot spot (6, 0) is at the tip of the index finger, which spans 4 to 9; the empty shape
  // means no inner details.
  return CurFile(Outline(hand, Empty(), 6, 0));
}

std::vector<uint8_t> IcqCursorFile() {
  // The tip sits a little outside pixel (0, 0) so that pixel's centre is inside the arrow.
  std::vector<TShape> parts{Polygon({{-0.2, -0.6}, {-0.2, 16}, {3.8, 12.2}, {6.6, 18.4},
                                     {9.4, 17.2}, {6.6, 11.2}, {12, 11.2}}),
                            Circle(21.5, 21.5, 3.2)};
  // A daisy below and right of the arrow: eight round petals around the middle.
  const double cx = 21.5, cy = 21.5;
  for (int i = 0; i < 8; ++i) {
    // Petals are 45 degrees apart and turned by half a step, so none points straight along an
    // axis.
    const double a = i * Pi / 4 + Pi / 8;
    // Petals are appended after the arrow and the middle, so both lie over them. They reach about
    // 9.4 from the centre sideways, up to 30.9, which still fits the 32 columns.
    parts.push_back(ThickLine({cx + 3 * std::cos(a), cy + 3 * std::sin(a)},
                              {cx + 7.8 * std::cos(a), cy + 7.8 * std::sin(a)}, 4.4));
  }
  // The small circle is a detail, filled with ink inside the flower's middle. The hot spot is the
  // arrow's tip at (0, 0).
  return CurFile(Outline(parts, Circle(cx, cy, 1.5), 0, 0));
}

}  // namespace pictures
