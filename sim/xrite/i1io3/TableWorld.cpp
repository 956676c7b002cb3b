/*
 * Answers questions of geometry and timing for a chart lying on the table. PatchCentre turns a
 * line and position into table coordinates and SpotAt goes the other way, so both must use the
 * same rotation and pitches. Configure replaces the settings and puts the aperture at home; travel
 * times are measured from wherever the aperture then stands.
 */
#include "TableWorld.h"

#include <algorithm>
#include <cmath>

namespace xritesim {

namespace {

constexpr double kPi = 3.14159265358979323846;
// How far from its centre a point still lies on a patch, as a share of the
// pitch: the rest is the gap between patches.
constexpr double kPatchHalfWidth = 0.4;

} // namespace

double Distance(TablePoint a, TablePoint b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

void TableWorld::Configure(const TableConfig& config)
{
    config_ = config;
    aperture_ = config.home;
}

TablePoint TableWorld::Visor() const
{
    return {aperture_.x + config_.visorOffset.x, aperture_.y + config_.visorOffset.y};
}

TablePoint TableWorld::ApertureForVisor(TablePoint point) const
{
    return {point.x - config_.visorOffset.x, point.y - config_.visorOffset.y};
}

TablePoint TableWorld::PatchCentre(int line, int position) const
{
    const double angle = config_.angleDegrees * kPi / 180.0;
    const double u = position * config_.pitch;
    const double v = line * config_.linePitch;
    return {config_.origin.x + u * std::cos(angle) - v * std::sin(angle),
            config_.origin.y + u * std::sin(angle) + v * std::cos(angle)};
}

TablePoint TableWorld::Corner(int corner, int lines, int patches) const
{
    // A chart without lines or patches falls back to the first patch instead of index -1.
    const int lastLine = std::max(lines - 1, 0);
    const int lastPatch = std::max(patches - 1, 0);
    switch (corner) {
    case 0:
        return PatchCentre(0, 0);
    case 1:
        return PatchCentre(0, lastPatch);
    default:
        return PatchCentre(lastLine, lastPatch);
    }
}

TableSpot TableWorld::SpotAt(TablePoint point, int lines, int patches) const
{
    const double angle = config_.angleDegrees * kPi / 180.0;
    const double dx = point.x - config_.origin.x;
    const double dy = point.y - config_.origin.y;
    // Rotates the offset back and divides by the pitches, so u counts patches and v counts lines.
    const double u = (dx * std::cos(angle) + dy * std::sin(angle)) / config_.pitch;
    const double v = (-dx * std::sin(angle) + dy * std::cos(angle)) / config_.linePitch;
    const double position = std::round(u);
    const double line = std::round(v);
    TableSpot spot;
    // At pitch 10 a point 3 mm along the line gives u = 0.3 and lies on patch 0; at 5 mm, u is 0.5
    // away from either neighbour and the point is on the gap.
    if (std::fabs(u - position) > kPatchHalfWidth || std::fabs(v - line) > kPatchHalfWidth)
        return spot;
    if (position < 0 || position >= patches || line < 0 || line >= lines)
        return spot;
    spot.onPatch = true;
    spot.line = static_cast<int>(line);
    spot.position = static_cast<int>(position);
    return spot;
}

std::vector<TablePoint> TableWorld::ScanPoints(TablePoint from, TablePoint to, int n) const
{
    std::vector<TablePoint> points;
    if (n <= 0)
        return points;
    // Puts the end with the greater x first. With equal x the given order stays.
    if (to.x > from.x)
        std::swap(from, to);
    for (int i = 0; i < n; ++i) {
        // A single point would divide by zero; it is the first end instead.
        const double t = n == 1 ? 0.0 : static_cast<double>(i) / (n - 1);
        points.push_back({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    return points;
}

int TableWorld::Scaled(double simulatedMs) const
{
    // Rounds to whole milliseconds, never below 0. At the default scale of 0.1, 1000 simulated ms
    // take 100 real ones.
    return static_cast<int>(std::lround(std::max(0.0, simulatedMs * config_.timeScale)));
}

int TableWorld::MoveMs(TablePoint to) const
{
    return Scaled(Distance(aperture_, to) / config_.travelSpeed * 1000.0);
}

int TableWorld::ScanMs(TablePoint from, TablePoint to, int speed) const
{
    // A speed of 0 or less counts as 1 mm/s, which avoids dividing by zero.
    return Scaled(Distance(from, to) / std::max(speed, 1) * 1000.0);
}

int TableWorld::SpotMs() const
{
    return Scaled(config_.spotMs);
}

bool TableWorld::ScanFails(int speed) const
{
    return config_.failFromSpeed > 0 && speed >= config_.failFromSpeed;
}

} // namespace xritesim
