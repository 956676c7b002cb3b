// The world of the simulated i1iO3 table: where the chart lies, where the
// measuring head is, and how long its moves and scans take. No locks and no
// threads: the instrument stand-in owns one and calls it under its own lock.
//
// Coordinates are the table's, in millimetres. The chart lies with its first
// patch (line 0, position 0) at origin; its lines run along the angle, its
// positions along a line at pitch, one line after the other at linePitch.
// The head's aperture measures; its visor, at visorOffset from the aperture,
// is what the operator puts over a corner.
#pragma once

#include <string>
#include <vector>

namespace xritesim {

struct TablePoint {
    double x = 0.0;
    double y = 0.0;
};

struct TableConfig {
    TablePoint origin{60.0, 80.0};
    double angleDegrees = 0.0;
    double pitch = 10.0;     // between the patches of a line
    double linePitch = 12.0; // between two lines
    TablePoint visorOffset{0.0, 35.0};
    TablePoint home{0.0, 0.0};
    std::string scanSpeed = "100"; // the scan speed option's first text, mm/s
    int failFromSpeed = 0;         // scans at this speed or faster fail; 0: none
    int failStatus = 1;            // what such a scan answers
    double travelSpeed = 200;      // mm/s of a move without measuring
    int spotMs = 300;              // one spot reading
    double timeScale = 0.1;        // real time per simulated time
};

// What lies under a point: a patch of the chart's first page, or paper.
struct TableSpot {
    bool onPatch = false;
    int line = 0;
    int position = 0;
};

class TableWorld {
public:
    void Configure(const TableConfig& config);
    const TableConfig& Config() const { return config_; }

    TablePoint Aperture() const { return aperture_; }
    TablePoint Visor() const;
    void PlaceAperture(TablePoint point) { aperture_ = point; }
    // The aperture position that puts the visor on point.
    TablePoint ApertureForVisor(TablePoint point) const;

    // Centre of the patch at (line, position) of the first page.
    TablePoint PatchCentre(int line, int position) const;
    // The corners the operator teaches, 0 to 2: the first line's first and
    // last patch, the last line's last patch.
    TablePoint Corner(int corner, int lines, int patches) const;
    TableSpot SpotAt(TablePoint point, int lines, int patches) const;
    // The n points a scan from one point to another samples (evenly, both
    // ends included), in the order the table reads them out: from the end
    // with the greater x to the other, whichever way the head went.
    std::vector<TablePoint> ScanPoints(TablePoint from, TablePoint to, int n) const;

    // Real milliseconds of a move from the aperture to a point, of a scan
    // between two points at a speed, and of a spot reading.
    int MoveMs(TablePoint to) const;
    int ScanMs(TablePoint from, TablePoint to, int speed) const;
    int SpotMs() const;
    bool ScanFails(int speed) const;

private:
    int Scaled(double simulatedMs) const;

    TableConfig config_;
    TablePoint aperture_;
};

double Distance(TablePoint a, TablePoint b);

} // namespace xritesim
