#!/usr/bin/env python3
"""Writes the client's own line and solid icons as SVG files on a 24-unit grid.

Run once from the project root; the outputs are committed under assets/icons/. With
"--check FOLDER" it draws them aside and says whether the folder holds exactly those files. Every icon is drawn
in black only: the client tints it to a theme colour when it loads it, so a part meant to show the
background (the tick of "verified", the arrow of "restore", the gap of "visibility_off") is cut out
of the shape rather than painted white. Qt SVG has no masks or clip paths, hence the cut-outs are
computed here as plain outlines.
"""
import filecmp
import math
import os
import sys
import tempfile

OUT = "assets/icons"
STROKE = 'fill="none" stroke="#000" stroke-linecap="round" stroke-linejoin="round"'


def num(v):
    text = ("%.3f" % v).rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def pts(points):
    return " ".join("%s,%s" % (num(x), num(y)) for x, y in points)


def ring(points):
    head, *rest = points
    return "M%s %s " % (num(head[0]), num(head[1])) + " ".join(
        "L%s %s" % (num(x), num(y)) for x, y in rest) + " Z"


def circle_ring(cx, cy, r, clockwise=True, steps=48):
    sign = 1 if clockwise else -1
    return [(cx + r * math.cos(sign * 2 * math.pi * i / steps), cy + r * math.sin(sign * 2 * math.pi * i / steps))
            for i in range(steps)]


def circle_path(cx, cy, r, clockwise=True):
    sweep = 1 if clockwise else 0
    return "M%s %s A%s %s 0 1 %d %s %s A%s %s 0 1 %d %s %s Z" % (
        num(cx - r), num(cy), num(r), num(r), sweep, num(cx + r), num(cy),
        num(r), num(r), sweep, num(cx - r), num(cy))


def arc_points(c, start, end, steps=8):
    return [(c[0] + math.cos(start + (end - start) * i / steps) * c[2],
             c[1] + math.sin(start + (end - start) * i / steps) * c[2]) for i in range(steps + 1)]


def cubic(p0, p1, p2, p3, steps=24):
    out = []
    for i in range(steps):
        t = i / steps
        u = 1 - t
        out.append(tuple(u ** 3 * p0[k] + 3 * u * u * t * p1[k] + 3 * u * t * t * p2[k] + t ** 3 * p3[k]
                         for k in range(2)))
    return out


def side(points, h):
    """One side of a polyline stroked h either side with round joins, from its first point to its last."""
    out = []
    for i in range(len(points) - 1):
        (ax, ay), (bx, by) = points[i], points[i + 1]
        length = math.hypot(bx - ax, by - ay)
        dx, dy = (bx - ax) / length, (by - ay) / length
        nx, ny = -dy, dx
        start, end = (ax + h * nx, ay + h * ny), (bx + h * nx, by + h * ny)
        if i == 0:
            out.append(start)
        if i + 2 < len(points):
            (cx, cy) = points[i + 2]
            ln = math.hypot(cx - bx, cy - by)
            ex, ey = (cx - bx) / ln, (cy - by) / ln
            mx, my = -ey, ex
            if ex * nx + ey * ny > 0:
                # The inner side of the turn: where the two offset lines meet.
                px, py = bx + h * mx, by + h * my
                denom = dx * ey - dy * ex
                s = ((px - start[0]) * ey - (py - start[1]) * ex) / denom
                out.append((start[0] + s * dx, start[1] + s * dy))
            else:
                a0, a1 = math.atan2(ny, nx), math.atan2(my, mx)
                while a1 - a0 > math.pi:
                    a1 -= 2 * math.pi
                while a0 - a1 > math.pi:
                    a1 += 2 * math.pi
                out.extend(arc_points((bx, by, h), a0, a1))
        else:
            out.append(end)
    return out


def cap(centre, h, towards_from, sweep_dir):
    """A half circle round the polyline's end, from one side to the other."""
    a0 = math.atan2(towards_from[1], towards_from[0])
    return arc_points((centre[0], centre[1], h), a0, a0 + sweep_dir * math.pi)[1:-1]


def stroke_outline(points, h):
    """The outline of a polyline stroked 2h wide with round caps and joins, as one ring."""
    forward = side(points, h)
    back = side(points[::-1], h)
    (ax, ay), (bx, by) = points[-2], points[-1]
    l = math.hypot(bx - ax, by - ay)
    n_end = (-(by - ay) / l, (bx - ax) / l)
    (cx, cy), (dx, dy) = points[1], points[0]
    l2 = math.hypot(dx - cx, dy - cy)
    n_start = (-(dy - cy) / l2, (dx - cx) / l2)
    return forward + cap(points[-1], h, n_end, -1) + back + cap(points[0], h, n_start, -1)


def clip(points, a, b, c):
    """The ring cut to the half plane a*x + b*y + c >= 0."""
    out = []
    for i, p in enumerate(points):
        q = points[(i + 1) % len(points)]
        fp, fq = a * p[0] + b * p[1] + c, a * q[0] + b * q[1] + c
        if fp >= 0:
            out.append(p)
        if (fp >= 0) != (fq >= 0):
            t = fp / (fp - fq)
            out.append((p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])))
    return out


def rect_ring(x, y, w, h):
    return [(x, y), (x + w, y), (x + w, y + h), (x, y + h)]


def svg(name, body):
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, name + ".svg"), "w") as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">\n')
        for line in body:
            f.write("  " + line + "\n")
        f.write("</svg>\n")


def path(d, rule="nonzero"):
    return '<path fill="#000" fill-rule="%s" d="%s"/>' % (rule, d)


def stroked(element, width=2):
    return element.replace("/>", ' %s stroke-width="%s"/>' % (STROKE, num(width)))


def eye_rings():
    outline = cubic((1, 12), (4.5, 5), (19.5, 5), (23, 12)) + cubic((23, 12), (19.5, 19), (4.5, 19), (1, 12))
    return [outline, circle_ring(12, 12, 4.6, False), circle_ring(12, 12, 2.8)]


def settings():
    d = [circle_path(12, 12, 7.2)]
    for i in range(8):
        turn = math.radians(45 * i)
        corners = [(-2, -10.8), (2, -10.8), (2, -5.8), (-2, -5.8)]
        d.append(ring([(12 + x * math.cos(turn) - y * math.sin(turn), 12 + x * math.sin(turn) + y * math.cos(turn))
                       for x, y in corners]))
    d.append(circle_path(12, 12, 3.2, clockwise=False))
    svg("settings", [path(" ".join(d))])


def visibility_off():
    # The eye with a band 4.5 wide cut out along the diagonal, and a thinner stroke inside the band.
    h = 2.25 * math.sqrt(2)
    halves = []
    for a, b, c in ((1, -1, -h), (-1, 1, -h)):
        halves += [ring(clip(r, a, b, c)) for r in eye_rings()]
    svg("visibility_off", [path(" ".join(halves), "evenodd"),
                           stroked('<line x1="3" y1="3" x2="21" y2="21"/>')])


def ticket():
    outline = ("M3.5 5 H20.5 A1.5 1.5 0 0 1 22 6.5 V9.8 A2.2 2.2 0 0 0 22 14.2 V17.5 A1.5 1.5 0 0 1 20.5 19 "
               "H3.5 A1.5 1.5 0 0 1 2 17.5 V14.2 A2.2 2.2 0 0 0 2 9.8 V6.5 A1.5 1.5 0 0 1 3.5 5 Z")
    slots = " ".join(ring(rect_ring(14.2, y, 1.6, 2.2)) for y in (7.0, 10.5, 14.0))
    svg("ticket", [path(outline + " " + slots, "evenodd")])


def feedback():
    bubble = "M4 2 H20 A2 2 0 0 1 22 4 V15 A2 2 0 0 1 20 17 H7 L2 22 V4 A2 2 0 0 1 4 2 Z"
    mark = ring(rect_ring(11, 5, 2, 6)) + " " + ring(rect_ring(11, 12.5, 2, 2))
    svg("feedback", [path(bubble + " " + mark, "evenodd")])


def password():
    lines = []
    for x in (5.0, 12.0, 19.0):
        for angle in (90.0, 30.0, 150.0):
            r = math.radians(angle)
            dx, dy = 2.6 * math.cos(r), 2.6 * math.sin(r)
            lines.append('<line x1="%s" y1="%s" x2="%s" y2="%s"/>' % (num(x - dx), num(10 - dy), num(x + dx), num(10 + dy)))
    lines.append('<line x1="2.5" y1="18" x2="21.5" y2="18"/>')
    svg("password", [stroked(l, 1.8) for l in lines])


def notifications():
    bell = ("M12 3 C8.2 3 6 6 6 10 L6 15.5 L4 17.5 L4 18.5 L20 18.5 L20 17.5 L18 15.5 L18 10 "
            "C18 6 15.8 3 12 3 Z")
    svg("notifications", [path(bell), path(circle_path(12, 20.3, 2)), path(circle_path(12, 2.8, 1.3))])


def trash_lid():
    return [path(ring(rect_ring(4.5, 4.5, 15, 2.2))), path(ring(rect_ring(9.5, 3, 5, 2)))]


def restore():
    # The bin with an upward arrow cut out of its body.
    h, r2 = 0.9, math.sqrt(0.5)
    apex, left, right, foot = (12, 10.5), (9, 13.5), (15, 13.5), (12, 18.5)
    meet = 10.5 + h * math.sqrt(2) + h
    arrow = [(left[0] - h * r2, left[1] - h * r2), (apex[0] - h * r2, apex[1] - h * r2)]
    arrow += arc_points((apex[0], apex[1], h), math.radians(225), math.radians(315))[1:-1]
    arrow += [(apex[0] + h * r2, apex[1] - h * r2), (right[0] + h * r2, right[1] - h * r2)]
    arrow += arc_points((right[0], right[1], h), math.radians(-45), math.radians(135))[1:-1]
    arrow += [(right[0] - h * r2, right[1] + h * r2), (12 + h, meet), (12 + h, foot[1])]
    arrow += arc_points((foot[0], foot[1], h), 0, math.pi)[1:-1]
    arrow += [(12 - h, foot[1]), (12 - h, meet), (left[0] + h * r2, left[1] + h * r2)]
    arrow += arc_points((left[0], left[1], h), math.radians(45), math.radians(225))[1:-1]
    svg("restore", [path(ring(rect_ring(6, 8, 12, 13)) + " " + ring(arrow), "evenodd")] + trash_lid())


def verified():
    tick = stroke_outline([(7, 12.5), (10.5, 16), (17, 8.5)], 1.1)
    svg("verified", [path(circle_path(12, 12, 10) + " " + ring(tick), "evenodd")])


def mail(name, dot):
    body = [stroked('<rect x="3" y="6" width="18" height="13"/>'),
            stroked('<polyline points="3,6 12,13 21,6"/>')]
    if dot:
        body.append(path(circle_path(20, 5, 3)))
    svg(name, body)


def refresh():
    r = 7.5
    a0, a1 = math.radians(60), math.radians(350)
    start = (12 + r * math.cos(a0), 12 - r * math.sin(a0))
    end = (12 + r * math.cos(a1), 12 - r * math.sin(a1))
    arc = '<path d="M%s %s A%s %s 0 1 0 %s %s"/>' % (num(start[0]), num(start[1]), num(r), num(r), num(end[0]), num(end[1]))
    svg("refresh", [stroked(arc), path(ring([(14, 2.5), (20, 5.5), (14, 9.5)]))])


def rotated_rect(cx, cy, w, h, degrees):
    """A w by h rectangle centred on (cx, cy), turned by the angle."""
    turn = math.radians(degrees)
    corners = [(-w / 2, -h / 2), (w / 2, -h / 2), (w / 2, h / 2), (-w / 2, h / 2)]
    return [(cx + x * math.cos(turn) - y * math.sin(turn), cy + x * math.sin(turn) + y * math.cos(turn))
            for x, y in corners]


def light_mode():
    # The sun: a disc and eight rays 2 by 3.5, the upright ones a little farther out than the slanted.
    rays = []
    for a in range(0, 360, 45):
        reach = 9.25 if a % 90 == 0 else 8.27
        rays.append(ring(rotated_rect(12 + reach * math.sin(math.radians(a)), 12 - reach * math.cos(math.radians(a)),
                                      2, 3.5, a)))
    rays = " ".join(rays)
    svg("light_mode", [path(circle_path(12, 12, 4.5)), path(rays)])


def save():
    # The diskette with its label and its hub cut out.
    body = ring([(3, 3), (17, 3), (21, 7), (21, 21), (3, 21)])
    label = ring(rect_ring(6, 5, 9, 5)[::-1])
    svg("save", [path(body + " " + label + " " + circle_path(12, 16, 3, clockwise=False), "evenodd")])


def privacy():
    # The shield with a tick cut out.
    shield = "M12 1 L21 5 L21 11 C21 16.5 17.2 21.7 12 23 C6.8 21.7 3 16.5 3 11 L3 5 Z"
    tick = stroke_outline([(7.7, 11.3), (10.5, 14.1), (16.3, 8.3)], 1)
    svg("privacy", [path(shield + " " + ring(tick), "evenodd")])


def chevrons(name, rows):
    svg(name, [stroked('<polyline points="%s"/>' % pts(points)) for points in rows])


def main():
    # Shared views.
    settings()
    svg("more_vert", [path(circle_path(12, y, 2.1)) for y in (5.0, 12.0, 19.0)])
    svg("visibility", [path(" ".join(ring(r) for r in eye_rings()), "evenodd")])
    visibility_off()
    svg("arrow_back", [stroked('<line x1="20" y1="12" x2="4.5" y2="12"/>'),
                       stroked('<polyline points="11,5.5 4.5,12 11,18.5"/>')])
    # The app bar and its menus.
    svg("person", [path(circle_path(12, 8, 4)),
                   path("M4 20 L4 18 C4 15.3 9.3 14 12 14 C14.7 14 20 15.3 20 18 L20 20 Z")])
    ticket()
    feedback()
    password()
    svg("exit", [stroked('<polyline points="12,3.5 4,3.5 4,20.5 12,20.5"/>'),
                 stroked('<line x1="9" y1="12" x2="21" y2="12"/>'),
                 stroked('<polyline points="17,8 21,12 17,16"/>')])
    notifications()
    # The visit panel.
    svg("microphone", [stroked('<rect x="9" y="3" width="6" height="11" rx="3" ry="3"/>'),
                       stroked('<path d="M5 12 A7 6 0 0 0 19 12"/>'),
                       stroked('<line x1="12" y1="18" x2="12" y2="21"/>'),
                       stroked('<line x1="8" y1="21" x2="16" y2="21"/>')])
    svg("notes", [stroked('<rect x="5" y="3" width="14" height="18" rx="2" ry="2"/>')] +
        [stroked('<line x1="8" y1="%s" x2="16" y2="%s"/>' % (num(y), num(y))) for y in (8, 12, 16)])
    svg("upload", [stroked('<line x1="12" y1="16" x2="12" y2="4"/>'),
                   stroked('<polyline points="7,9 12,4 17,9"/>'),
                   stroked('<polyline points="4,15 4,20 20,20 20,15"/>')])
    svg("chat", [stroked('<rect x="3" y="4" width="18" height="13" rx="3" ry="3"/>'),
                 stroked('<polyline points="8,17 7,21 12,17"/>')])
    svg("close", [stroked('<line x1="6" y1="6" x2="18" y2="18"/>'),
                  stroked('<line x1="18" y1="6" x2="6" y2="18"/>')])
    # The visit list.
    svg("pause", [path(ring(rect_ring(6, 5, 4, 14))), path(ring(rect_ring(14, 5, 4, 14)))])
    svg("schedule", [stroked('<circle cx="12" cy="12" r="9"/>'),
                     stroked('<polyline points="12,7 12,12 15.5,14.5"/>')])
    svg("warning", [stroked('<polygon points="12,3 22,20.5 2,20.5"/>'),
                    stroked('<line x1="12" y1="9.5" x2="12" y2="14"/>'),
                    path(circle_path(12, 17.3, 1))])
    verified()
    svg("delete", [path(ring(rect_ring(6, 8, 12, 13)))] + trash_lid())
    restore()
    mail("mark_read", False)
    mail("mark_unread", True)
    svg("send", [path(ring([(2, 21), (23, 12), (2, 3), (2, 10), (17, 12), (2, 14)]))])
    refresh()
    svg("person_add", [path(circle_path(9, 8, 4)), path("M17 21 A8 7 0 0 0 1 21 Z"),
                       stroked('<line x1="19" y1="7" x2="19" y2="15"/>'),
                       stroked('<line x1="15" y1="11" x2="23" y2="11"/>')])
    svg("search", [stroked('<circle cx="10" cy="10" r="6"/>'),
                   stroked('<line x1="14.5" y1="14.5" x2="21" y2="21"/>', 2.6)])
    # The settings pages and the note view.
    svg("dark_mode", [path("M12 3 A9 9 0 1 0 21 12 A7 7 0 0 1 12 3 Z", "evenodd")])
    light_mode()
    save()
    svg("edit", [path(ring([(3, 17.25), (3, 21), (6.75, 21), (17.8, 9.95), (14.05, 6.2)])),
                 path("M15.5 4.75 L17.3 2.95 A1 1 0 0 1 18.7 2.95 L21.05 5.3 A1 1 0 0 1 21.05 6.7 L19.25 8.5 Z")])
    privacy()
    svg("copy", [stroked('<rect x="9" y="9" width="11" height="11" rx="2" ry="2"/>'),
                 stroked('<path d="M5 15 H4 A1 1 0 0 1 3 14 V4 A1 1 0 0 1 4 3 H14 A1 1 0 0 1 15 4 V5"/>')])
    chevrons("expand_more", [[(6, 9), (12, 15), (18, 9)]])
    chevrons("expand_less", [[(18, 15), (12, 9), (6, 15)]])
    chevrons("unfold_more", [[(7, 9), (12, 4), (17, 9)], [(7, 15), (12, 20), (17, 15)]])
    chevrons("unfold_less", [[(7, 4), (12, 9), (17, 4)], [(7, 20), (12, 15), (17, 20)]])
    svg("print", [stroked('<polyline points="6,9 6,2 18,2 18,9"/>'),
                  stroked('<path d="M6 18 H4 A2 2 0 0 1 2 16 V11 A2 2 0 0 1 4 9 H20 A2 2 0 0 1 22 11 V16 '
                          'A2 2 0 0 1 20 18 H18"/>'),
                  stroked('<rect x="6" y="14" width="12" height="8"/>')])
    svg("fullscreen", [stroked('<path d="M8 3 H5 A2 2 0 0 0 3 5 V8 M21 8 V5 A2 2 0 0 0 19 3 H16 '
                               'M3 16 V19 A2 2 0 0 0 5 21 H8 M16 21 H19 A2 2 0 0 0 21 19 V16"/>')])


def check(committed):
    """Whether the icons in the folder are exactly the ones drawn here, file for file."""
    global OUT
    with tempfile.TemporaryDirectory() as drawn:
        OUT = drawn
        main()
        ours = sorted(f for f in os.listdir(drawn) if f.endswith(".svg"))
        theirs = sorted(f for f in os.listdir(committed) if f.endswith(".svg"))
        faults = ["%s is not drawn by this script" % f for f in theirs if f not in ours]
        faults += ["%s is missing" % f for f in ours if f not in theirs]
        for f in ours:
            if f in theirs and not filecmp.cmp(os.path.join(drawn, f), os.path.join(committed, f), shallow=False):
                faults.append("%s differs from what this script draws" % f)
    for fault in faults:
        print(fault, file=sys.stderr)
    return not faults


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        sys.exit(0 if check(sys.argv[2]) else 1)
    main()
