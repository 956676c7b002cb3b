// The table stand-in's world: which patch a point of the table sees, the
// order in which a scan is read out, and how long moves and scans take.
#include <gtest/gtest.h>

#include "TableWorld.h"

using xritesim::TableConfig;
using xritesim::TablePoint;
using xritesim::TableSpot;
using xritesim::TableWorld;

namespace {

TableWorld World(double angleDegrees)
{
    TableConfig config;
    config.origin = {100.0, 100.0};
    config.angleDegrees = angleDegrees;
    config.pitch = 10.0;
    config.linePitch = 12.0;
    config.timeScale = 1.0;
    TableWorld world;
    world.Configure(config);
    return world;
}

struct SpotCase {
    double angle;
    TablePoint point;
    bool onPatch;
    int line;
    int position;
};

class Spots : public ::testing::TestWithParam<SpotCase> {};

TEST_P(Spots, APointSeesThePatchWithinItsSquareOrPaper)
{
    const SpotCase& c = GetParam();
    const TableSpot spot = World(c.angle).SpotAt(c.point, 3, 4);
    EXPECT_EQ(spot.onPatch, c.onPatch);
    if (c.onPatch) {
        EXPECT_EQ(spot.line, c.line);
        EXPECT_EQ(spot.position, c.position);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Spots,
    ::testing::Values(SpotCase{0, {100, 100}, true, 0, 0}, SpotCase{0, {133.9, 124}, true, 2, 3},
                      SpotCase{0, {105, 100}, false, 0, 0},  // the gap between two patches
                      SpotCase{0, {100, 106}, false, 0, 0},  // the gap between two lines
                      SpotCase{0, {140, 100}, false, 0, 0},  // beyond the last patch
                      SpotCase{0, {90, 100}, false, 0, 0},   // before the first
                      SpotCase{90, {100, 120}, true, 0, 2},  // lines running along y
                      SpotCase{90, {88, 100}, true, 1, 0},   // the next line at smaller x
                      SpotCase{180, {80, 76}, true, 2, 2})); // upside down

TEST(TableWorld, CornersAreTheOuterPatchCentres)
{
    const TableWorld world = World(0);
    const TablePoint corners[] = {world.Corner(0, 3, 4), world.Corner(1, 3, 4),
                                  world.Corner(2, 3, 4)};
    EXPECT_DOUBLE_EQ(corners[0].x, 100);
    EXPECT_DOUBLE_EQ(corners[1].x, 130);
    EXPECT_DOUBLE_EQ(corners[1].y, 100);
    EXPECT_DOUBLE_EQ(corners[2].y, 124);
}

TEST(TableWorld, AScanIsReadOutFromItsEndWithTheGreaterX)
{
    const TableWorld world = World(0);
    for (const auto& [from, to] : {std::pair<TablePoint, TablePoint>{{100, 100}, {130, 100}},
                                   std::pair<TablePoint, TablePoint>{{130, 100}, {100, 100}}}) {
        const std::vector<TablePoint> points = world.ScanPoints(from, to, 4);
        ASSERT_EQ(points.size(), 4u);
        EXPECT_DOUBLE_EQ(points.front().x, 130);
        EXPECT_DOUBLE_EQ(points[1].x, 120);
        EXPECT_DOUBLE_EQ(points.back().x, 100);
    }
}

TEST(TableWorld, MovesTakeLongerFartherAndScansShorterFaster)
{
    TableWorld world = World(0);
    world.PlaceAperture({0, 0});
    EXPECT_EQ(world.MoveMs({200, 0}), 1000); // 200 mm at 200 mm/s
    EXPECT_EQ(world.MoveMs({0, 0}), 0);
    EXPECT_EQ(world.ScanMs({0, 0}, {100, 0}, 100), 1000);
    EXPECT_EQ(world.ScanMs({0, 0}, {100, 0}, 50), 2000);
    EXPECT_FALSE(world.ScanFails(1000)); // no failing speed given
}

} // namespace
