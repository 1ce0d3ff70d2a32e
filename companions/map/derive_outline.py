#!/usr/bin/env python3
"""Derive the simplified New Zealand outline used by the map screen.

Reads the GSHHG shoreline data as installed by Debian and writes
nz_outline.txt next to this script: one closed polygon per main island
(North, South, Stewart), longitude/latitude in degrees, 3 decimals.

Debian packages needed:
  gmt-gshhg-low    the data: /usr/share/gmt-gshhg/binned_GSHHS_{c,l,i}.nc
                   (GSHHG 2.3.7, LGPL-3+)
  python3-netcdf4  reads the netCDF-4/HDF5 file (pulls in python3-numpy)

Everything else is the Python 3 standard library.

Run from the repository root:
  python3 companions/map/derive_outline.py
Options: --resolution c|l|i (default i), --out PATH.

If the python3 found first on PATH cannot import netCDF4 (for instance a
private interpreter without Debian's dist-packages), the script re-runs
itself under /usr/bin/python3.

How the binned file is laid out (as used here):
  * The globe is cut into square bins of Bin_size_in_minutes.  Bins are
    numbered row by row from the north-west corner: bin b has its
    south-west corner at lon = (b % nx) * size, lat = 90 - (b // nx + 1) * size.
  * Bin b holds N_segments_in_a_bin[b] segments starting at
    Id_of_first_segment_in_a_bin[b].
  * Segment s has (Embedded_npts_levels_exit_entry_for_a_segment[s] >> 9)
    points starting at Id_of_first_point_in_a_segment[s], and belongs to
    shoreline polygon Id_of_GSHHS_ID[s].
  * A point is a pair of unsigned 16-bit offsets from the bin's south-west
    corner, in units of size / 65535.
  A polygon that crosses bin edges is stored as several pieces; each piece
  ends on a bin edge exactly where the next piece (in the neighbouring bin)
  starts, so the pieces are chained back together by their end points.
"""

import argparse
import math
import os
import sys

try:
    import netCDF4
except ImportError:
    system_python = "/usr/bin/python3"
    if (os.path.exists(system_python)
            and os.path.realpath(sys.executable) != os.path.realpath(system_python)
            and not os.environ.get("NZ_OUTLINE_REEXEC")):
        os.environ["NZ_OUTLINE_REEXEC"] = "1"
        os.execv(system_python, [system_python] + sys.argv)
    sys.exit("derive_outline.py: needs the Debian package python3-netcdf4 "
             "(apt-get install python3-netcdf4)")

DATA_DIR = "/usr/share/gmt-gshhg"
HERE = os.path.dirname(os.path.abspath(__file__))

# Region searched for the islands (lon_min, lon_max, lat_min, lat_max).
REGION = (165.0, 179.9, -48.5, -33.5)

# Each island is recognised by a point well inside it.  Douglas-Peucker
# tolerance is in degrees of latitude (1 degree ~ 111 km), measured in a
# plane where longitude is scaled by cos(REF_LAT) so that both axes use
# the same unit.  Stewart Island is small, so it gets a finer tolerance.
ISLANDS = [
    # name, inside point (lon, lat), tolerance
    ("North", (175.5, -39.0), 0.050),
    ("South", (171.0, -43.5), 0.050),
    ("Stewart", (167.95, -47.0), 0.015),
]
REF_LAT = -41.0

# Pieces meet when their end points are this close (in bin units).
JOIN_TOLERANCE = 3


def read_pieces(path):
    """Return {polygon id: [piece, ...]} for pieces touching REGION.

    A piece is a list of (lon, lat) floats.
    """
    ds = netCDF4.Dataset(path)
    ds.set_auto_mask(False)
    v = ds.variables
    size = int(v["Bin_size_in_minutes"][0]) / 60.0
    nx = int(v["N_bins_in_360_longitude_range"][0])
    first_seg = v["Id_of_first_segment_in_a_bin"][:].tolist()
    n_seg = v["N_segments_in_a_bin"][:].tolist()
    seg_info = v["Embedded_npts_levels_exit_entry_for_a_segment"][:].tolist()
    first_pt = v["Id_of_first_point_in_a_segment"][:].tolist()
    poly_id = v["Id_of_GSHHS_ID"][:].tolist()
    areas = v["The_km_squared_area_of_polygons"][:].tolist()
    dx = v["Relative_longitude_from_SW_corner_of_bin"][:].tolist()
    dy = v["Relative_latitude_from_SW_corner_of_bin"][:].tolist()
    ds.close()

    lon_min, lon_max, lat_min, lat_max = REGION
    pieces = {}
    for b in range(len(first_seg)):
        lon0 = (b % nx) * size
        lat0 = 90.0 - (b // nx + 1) * size
        if lon0 + size <= lon_min or lon0 >= lon_max:
            continue
        if lat0 + size <= lat_min or lat0 >= lat_max:
            continue
        for s in range(first_seg[b], first_seg[b] + n_seg[b]):
            n = seg_info[s] >> 9
            p = first_pt[s]
            # Offsets are stored as signed 16-bit; they are really unsigned.
            raw = [(dx[i] & 0xFFFF, dy[i] & 0xFFFF) for i in range(p, p + n)]
            pts = [(lon0 + x * size / 65535.0, lat0 + y * size / 65535.0)
                   for x, y in raw]
            pieces.setdefault(poly_id[s], []).append(pts)
    quantum = size / 65535.0
    return pieces, areas, quantum


def chain(pieces, quantum):
    """Join the pieces of one polygon into a single closed ring."""
    tol = JOIN_TOLERANCE * quantum

    def close(a, b):
        return abs(a[0] - b[0]) <= tol and abs(a[1] - b[1]) <= tol

    rest = list(pieces)
    ring = list(rest.pop(0))
    while rest:
        end = ring[-1]
        for i, piece in enumerate(rest):
            if close(piece[0], end):
                ring.extend(piece[1:])
                rest.pop(i)
                break
        else:
            raise RuntimeError("cannot join polygon pieces near %.4f %.4f"
                               % end)
    if len(ring) > 1 and close(ring[0], ring[-1]):
        ring.pop()
    return ring


def inside(ring, pt):
    """Even-odd point-in-polygon test."""
    x, y = pt
    result = False
    j = len(ring) - 1
    for i in range(len(ring)):
        xi, yi = ring[i]
        xj, yj = ring[j]
        if (yi > y) != (yj > y):
            if x < xj + (y - yj) * (xi - xj) / (yi - yj):
                result = not result
        j = i
    return result


def signed_area(ring):
    a = 0.0
    for i in range(len(ring)):
        x1, y1 = ring[i - 1]
        x2, y2 = ring[i]
        a += x1 * y2 - x2 * y1
    return a / 2.0


def douglas_peucker(ring, tolerance):
    """Simplify a closed ring; returns the kept points in order."""
    k = math.cos(math.radians(REF_LAT))
    plane = [(lon * k, lat) for lon, lat in ring]
    n = len(plane)
    # Split the ring at its first point and the point farthest from it.
    x0, y0 = plane[0]
    far = max(range(n), key=lambda i: (plane[i][0] - x0) ** 2
              + (plane[i][1] - y0) ** 2)
    keep = [False] * n
    keep[0] = keep[far] = True
    stack = [(0, far), (far, n)]  # index n stands for point 0 again
    while stack:
        a, b = stack.pop()
        if b - a < 2:
            continue
        ax, ay = plane[a]
        bx, by = plane[b % n]
        ex, ey = bx - ax, by - ay
        length = math.hypot(ex, ey)
        best, best_d = None, -1.0
        for i in range(a + 1, b):
            px, py = plane[i]
            if length == 0.0:
                d = math.hypot(px - ax, py - ay)
            else:
                d = abs(ex * (py - ay) - ey * (px - ax)) / length
            if d > best_d:
                best, best_d = i, d
        if best_d > tolerance:
            keep[best] = True
            stack.append((a, best))
            stack.append((best, b))
    return [ring[i] for i in range(n) if keep[i]]


def rounded(ring):
    """Round to 3 decimals and drop points that become duplicates."""
    out = []
    for lon, lat in ring:
        p = (round(lon, 3), round(lat, 3))
        if not out or out[-1] != p:
            out.append(p)
    if len(out) > 1 and out[0] == out[-1]:
        out.pop()
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--resolution", default="i", choices="cli",
                    help="GSHHG resolution: c(rude), l(ow), i(ntermediate)")
    ap.add_argument("--out", default=os.path.join(HERE, "nz_outline.txt"))
    args = ap.parse_args()

    path = os.path.join(DATA_DIR, "binned_GSHHS_%s.nc" % args.resolution)
    if not os.path.exists(path):
        sys.exit("derive_outline.py: %s not found; install the Debian "
                 "package gmt-gshhg-low" % path)
    pieces, areas, quantum = read_pieces(path)

    # Only polygons large enough to be one of the three islands.
    rings = {pid: chain(p, quantum) for pid, p in pieces.items()
             if areas[pid] > 1000.0}

    blocks = []
    summary = []
    for name, probe, tol in ISLANDS:
        found = [pid for pid, ring in rings.items() if inside(ring, probe)]
        if len(found) != 1:
            sys.exit("derive_outline.py: expected one polygon around %s, "
                     "found %d" % (name, len(found)))
        pid = found[0]
        ring = rings[pid]
        if signed_area(ring) < 0:
            ring = ring[::-1]  # write every island counter-clockwise
        simple = rounded(douglas_peucker(ring, tol))
        if signed_area(simple) < 0:
            sys.exit("derive_outline.py: %s lost its orientation" % name)
        lines = ["island %s" % name]
        lines += ["%.3f %.3f" % p for p in simple]
        blocks.append("\n".join(lines))
        summary.append("#   %-8s GSHHS polygon %d, %.0f km2, %d points -> %d "
                       "(tolerance %.3f deg)" % (name, pid, areas[pid],
                                                 len(ring), len(simple), tol))

    header = [
        "# New Zealand main islands, simplified outline for the map screen.",
        "# Source: GSHHG 2.3.7 shorelines (Wessel & Smith), resolution '%s',"
        % args.resolution,
        "#   file %s from the Debian package gmt-gshhg-low." % path,
        "# Licence: GNU LGPL version 3 or later (LGPL-3+), see",
        "#   /usr/share/doc/gmt-gshhg-low/copyright; this extract is a",
        "#   derived work under the same licence.",
        "# Made by companions/map/derive_outline.py: the pieces of each island",
        "#   were joined into one ring and simplified with Douglas-Peucker,",
        "#   longitude scaled by cos(41S) so both axes use the same unit.",
    ] + summary + [
        "# Format: 'island NAME' starts a polygon, then one 'longitude latitude'",
        "#   pair per line (degrees, east and north positive).  Each polygon is",
        "#   closed: the last point joins the first, which is not repeated.",
        "#   Points run counter-clockwise.",
    ]
    with open(args.out, "w", encoding="ascii") as f:
        f.write("\n".join(header) + "\n" + "\n".join(blocks) + "\n")
    for line in summary:
        print(line[1:].strip())
    print("wrote %s (%d bytes)" % (args.out, os.path.getsize(args.out)))


if __name__ == "__main__":
    main()
