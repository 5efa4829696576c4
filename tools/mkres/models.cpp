// The two models, written as 3DS files: "menu.3ds", the menu's cube cursor
// (a cube with bevelled edges), and "kolvlogo.3ds", the engine's emblem (a
// bevelled hexagon badge with a "Z" standing out of it).
//
// Coordinates are the engine's: x right, y up, z towards the viewer;
// triangles wind counter-clockwise seen from outside.  Every face has its
// own vertices so that the computed normals stay flat per face.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "mkres.h"

namespace {

struct V3 {
    float x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

struct Mesh {
    std::vector<V3> vertices;
    struct Face {
        uint16_t a, b, c;
        int material;
    };
    std::vector<Face> faces;

    // A planar convex polygon as a fan; turned round when it would face
    // towards `inside`.  Large faces are cut into small triangles
    // (`split` halvings from a fan round their centre) so that the
    // renderer's depth order of whole triangles holds against the faces
    // in front of them.
    void Polygon(std::vector<V3> points, int material, V3 inside, int split = 0) {
        V3 n = Cross(points[1] - points[0], points[2] - points[0]);
        if (Dot(n, points[0] - inside) < 0) std::reverse(points.begin(), points.end());
        if (split == 0) {
            const uint16_t first = uint16_t(vertices.size());
            for (const V3& p : points) vertices.push_back(p);
            for (size_t i = 1; i + 1 < points.size(); ++i)
                faces.push_back({first, uint16_t(first + i), uint16_t(first + i + 1), material});
            return;
        }
        V3 c{0, 0, 0};
        for (const V3& p : points) c = {c.x + p.x, c.y + p.y, c.z + p.z};
        c = {c.x / points.size(), c.y / points.size(), c.z / points.size()};
        for (size_t i = 0; i < points.size(); ++i) Triangle(c, points[i], points[(i + 1) % points.size()], material, split);
    }
    void Triangle(V3 a, V3 b, V3 c, int material, int split) {
        if (split <= 1) {
            const uint16_t first = uint16_t(vertices.size());
            vertices.insert(vertices.end(), {a, b, c});
            faces.push_back({first, uint16_t(first + 1), uint16_t(first + 2), material});
            return;
        }
        auto mid = [](V3 p, V3 q) { return V3{(p.x + q.x) / 2, (p.y + q.y) / 2, (p.z + q.z) / 2}; };
        const V3 ab = mid(a, b), bc = mid(b, c), ca = mid(c, a);
        Triangle(a, ab, ca, material, split - 1);
        Triangle(ab, b, bc, material, split - 1);
        Triangle(ca, bc, c, material, split - 1);
        Triangle(ab, bc, ca, material, split - 1);
    }
};

struct Material {
    const char* name;
    uint32_t rgb;  // 0xRRGGBB
};

// ---- the 3DS chunk writer ----
void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
void PutFloat(Bytes& b, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(b, v);
}
void PutName(Bytes& b, const char* name) {
    b.insert(b.end(), name, name + std::strlen(name));
    b.push_back(0);
}
Bytes Chunk(uint16_t id, const Bytes& contents) {
    Bytes b;
    Put16(b, id);
    Put32(b, uint32_t(contents.size() + 6));
    b.insert(b.end(), contents.begin(), contents.end());
    return b;
}
void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

Bytes Write3ds(const char* object, const Mesh& mesh, const std::vector<Material>& materials) {
    Bytes editor;
    for (const Material& m : materials) {
        Bytes name, rgb, colour, mat;
        PutName(name, m.name);
        rgb = {uint8_t(m.rgb >> 16), uint8_t(m.rgb >> 8), uint8_t(m.rgb)};
        colour = Chunk(0xA010, Chunk(0x0011, rgb));  // ambient colour, 24-bit
        Append(mat, Chunk(0xA000, name));
        Append(mat, colour);
        Append(mat, Chunk(0xA020, Chunk(0x0011, rgb)));  // diffuse colour
        Append(editor, Chunk(0xAFFF, mat));
    }
    Bytes points;
    Put16(points, uint32_t(mesh.vertices.size()));
    for (const V3& v : mesh.vertices) {
        PutFloat(points, v.x);
        PutFloat(points, v.y);
        PutFloat(points, v.z);
    }
    Bytes faces;
    Put16(faces, uint32_t(mesh.faces.size()));
    for (const Mesh::Face& f : mesh.faces) {
        Put16(faces, f.a);
        Put16(faces, f.b);
        Put16(faces, f.c);
        Put16(faces, 7);
    }
    for (size_t m = 0; m < materials.size(); ++m) {
        Bytes group;
        PutName(group, materials[m].name);
        uint32_t count = 0;
        for (const Mesh::Face& f : mesh.faces) count += f.material == int(m);
        Put16(group, count);
        for (size_t i = 0; i < mesh.faces.size(); ++i)
            if (mesh.faces[i].material == int(m)) Put16(group, uint32_t(i));
        if (count) Append(faces, Chunk(0x4130, group));
    }
    Bytes trimesh;
    Append(trimesh, Chunk(0x4110, points));
    Append(trimesh, Chunk(0x4120, faces));
    Bytes obj;
    PutName(obj, object);
    Append(obj, Chunk(0x4100, trimesh));
    Append(editor, Chunk(0x4000, obj));

    Bytes version;
    Put32(version, 3);
    Bytes main;
    Append(main, Chunk(0x0002, version));
    Append(main, Chunk(0x3D3D, editor));
    return Chunk(0x4D4D, main);
}

// A cube of half side h with its edges and corners cut by b.
Mesh BevelledCube(float h, float b) {
    Mesh m;
    const V3 centre{0, 0, 0};
    const float in = h - b;
    // Faces.
    for (int axis = 0; axis < 3; ++axis)
        for (int sign = -1; sign <= 1; sign += 2) {
            std::vector<V3> quad;
            for (int k = 0; k < 4; ++k) {
                float u = (k == 0 || k == 3) ? -in : in, v = k < 2 ? -in : in;
                float c[3];
                c[axis] = sign * h;
                c[(axis + 1) % 3] = u;
                c[(axis + 2) % 3] = v;
                quad.push_back({c[0], c[1], c[2]});
            }
            m.Polygon(quad, 0, centre);
        }
    // Edges: between the faces of two axes, along the third.
    for (int along = 0; along < 3; ++along)
        for (int s1 = -1; s1 <= 1; s1 += 2)
            for (int s2 = -1; s2 <= 1; s2 += 2) {
                int a1 = (along + 1) % 3, a2 = (along + 2) % 3;
                std::vector<V3> quad;
                const float ends[2] = {-in, in};
                for (int k = 0; k < 4; ++k) {
                    float c[3];
                    c[along] = ends[k < 2 ? 0 : 1];
                    bool first = (k == 0 || k == 3);
                    c[a1] = s1 * (first ? h : in);
                    c[a2] = s2 * (first ? in : h);
                    quad.push_back({c[0], c[1], c[2]});
                }
                m.Polygon(quad, 0, centre);
            }
    // Corners.
    for (int sx = -1; sx <= 1; sx += 2)
        for (int sy = -1; sy <= 1; sy += 2)
            for (int sz = -1; sz <= 1; sz += 2)
                m.Polygon({{sx * h, sy * in, sz * in}, {sx * in, sy * h, sz * in}, {sx * in, sy * in, sz * h}}, 0,
                          centre);
    return m;
}

// A prism over a convex outline (counter-clockwise in x, y) from z0 to z1,
// its front cap bevelled inwards by `bevel`.
void Prism(Mesh& m, const std::vector<std::pair<float, float>>& outline, float z0, float z1, float bevel,
           int front, int side, int rim, int split) {
    float cx = 0, cy = 0;
    for (auto& p : outline) {
        cx += p.first;
        cy += p.second;
    }
    cx /= outline.size();
    cy /= outline.size();
    const V3 centre{cx, cy, (z0 + z1) / 2};
    const size_t n = outline.size();
    auto inset = [&](size_t i) {
        // Move the corner inwards along the bisector so both edges move by `bevel`.
        auto p = outline[i], a = outline[(i + n - 1) % n], b = outline[(i + 1) % n];
        float e1x = p.first - a.first, e1y = p.second - a.second, e2x = b.first - p.first, e2y = b.second - p.second;
        float l1 = std::hypot(e1x, e1y), l2 = std::hypot(e2x, e2y);
        float n1x = -e1y / l1, n1y = e1x / l1, n2x = -e2y / l2, n2y = e2x / l2;  // inward normals
        float bx = n1x + n2x, by = n1y + n2y, bl = std::hypot(bx, by);
        float cosHalf = (n1x * n2x + n1y * n2y + 1) / 2;
        float k = bevel / std::sqrt(std::max(0.05f, cosHalf));
        return std::make_pair(p.first + bx / bl * k, p.second + by / bl * k);
    };
    const float zb = z1 - bevel;
    std::vector<V3> cap, back;
    for (size_t i = 0; i < n; ++i) {
        auto q = inset(i);
        cap.push_back({q.first, q.second, z1});
        back.push_back({outline[i].first, outline[i].second, z0});
    }
    m.Polygon(cap, front, centre, split);
    m.Polygon(back, side, centre);
    for (size_t i = 0; i < n; ++i) {
        size_t j = (i + 1) % n;
        auto qi = inset(i), qj = inset(j);
        m.Polygon({{outline[i].first, outline[i].second, z0}, {outline[j].first, outline[j].second, z0},
                   {outline[j].first, outline[j].second, zb}, {outline[i].first, outline[i].second, zb}},
                  side, centre);
        m.Polygon({{outline[i].first, outline[i].second, zb}, {outline[j].first, outline[j].second, zb},
                   {qj.first, qj.second, z1}, {qi.first, qi.second, z1}},
                  rim, centre);
    }
}

Mesh EngineEmblem() {
    Mesh m;
    // The badge: a hexagon with flat top and bottom.
    std::vector<std::pair<float, float>> hex;
    const float R = 330;
    for (int i = 0; i < 6; ++i) {
        double a = M_PI / 3 * i;
        hex.push_back({float(R * std::cos(a)), float(R * std::sin(a))});
    }
    Prism(m, hex, -40, 20, 30, 0, 1, 2, 3);
    // The Z: top bar, diagonal, bottom bar, standing out of the badge.
    const float w = 170, t = 52, zf = 80;
    Prism(m, {{-w, 150 - t}, {w, 150 - t}, {w, 150}, {-w, 150}}, 10, zf, 12, 3, 4, 5, 2);
    Prism(m, {{-w, -150}, {w, -150}, {w, -150 + t}, {-w, -150 + t}}, 10, zf, 12, 3, 4, 5, 2);
    Prism(m, {{-w, -150 + t}, {-w + 104, -150 + t}, {w, 150 - t}, {w - 104, 150 - t}}, 10, zf - 4, 10, 3, 4, 5, 2);
    // The intro turns the logo by 3512 steps (of 4096) about x: tilt it the
    // other way first, so that it faces the viewer leaning a little towards
    // him (the top faces show) in the middle of its flight.
    const double tilt = 2 * M_PI * 724 / 4096;
    for (V3& v : m.vertices) {
        const float y = v.y, z = v.z;
        v.y = float(std::cos(tilt) * y - std::sin(tilt) * z);
        v.z = float(std::sin(tilt) * y + std::cos(tilt) * z);
    }
    return m;
}

}  // namespace

void MakeModels(std::vector<Entry>& gfx) {
    gfx.push_back({"menu.3ds", Write3ds("cube", BevelledCube(150, 32), {{"cube", 0xFFFFFF}})});
    gfx.push_back({"kolvlogo.3ds", Write3ds("emblem", EngineEmblem(),
                                            {{"badge", 0x28469A},
                                             {"badgeside", 0x182A60},
                                             {"badgerim", 0x5C88D8},
                                             {"zface", 0xE0902A},
                                             {"zside", 0x9C5012},
                                             {"zrim", 0xF0C060}})});
}
