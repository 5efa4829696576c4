// Joint animation: a skeleton of joints with bind poses, attached vertices
// and key frames.  Animate interpolates each joint's pose, composes the
// poses down the parent chain and writes the moved positions and normals
// into the animated buffer, which Lock(animated) and the renderer use.
//
// Everything that names something is checked where it is used: joint and
// vertex indexes, parents (which never form a loop), key counts (which never
// wrap); Animate allocates nothing.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/kmod_math.h"
#include "core/kmod_memory.h"
#include "model3d/ksurf_3d.h"

namespace {

int32_t read32(const uint8_t* p) {
    int32_t v;
    // A byte copy is used because a stream address is a base plus an offset and a stride, and need
    // not be aligned for int32_t.
    std::memcpy(&v, p, 4);
    return v;
}
void write32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

// The value of one kind of keys at a time.
void Interpolate(const KKEYFRAME3D* keys, uint32_t count, uint32_t time, int32_t out[3]) {
    out[0] = out[1] = out[2] = 0;
    // With no keys of this kind the zeros stand, and the joint keeps its bind pose in that
    // respect.
    if (count == 0) return;
    const int32_t t = int32_t(time);
    // Times up to the first key hold its value and times after the last key hold the last one; a
    // single key always ends here. The keys must be stored in rising time order, because nothing
    // here sorts them.
    const KKEYFRAME3D* edge = t <= keys[0].time ? &keys[0] : t > keys[count - 1].time ? &keys[count - 1] : nullptr;
    if (edge) {
        out[0] = edge->x, out[1] = edge->y, out[2] = edge->z;
        return;
    }
    uint32_t i = 1;
    while (t > keys[i].time) ++i;  // stops at the last key at the latest
    const KKEYFRAME3D& a = keys[i - 1];
    const KKEYFRAME3D& b = keys[i];
    const uint32_t span = uint32_t(b.time) - uint32_t(a.time);
    // The fraction counts in steps of 1/256. Between keys at times 100 and 300, time 150 gives f =
    // (50 << 8) / 200 = 64, and a value going from 10 to 50 becomes 10 + 40 * 64 / 256 = 20.
    const uint32_t f = span ? ((uint32_t(t) - uint32_t(a.time)) << 8) / span : 0;
    const int32_t from[3] = {a.x, a.y, a.z}, to[3] = {b.x, b.y, b.z};
    for (int c = 0; c < 3; ++c) out[c] = int32_t(from[c] + (int64_t(to[c]) - from[c]) * int64_t(f) / 256);
}

void Copy(int32_t* to, const int32_t* from) { std::memcpy(to, from, 16 * sizeof(int32_t)); }

}  // namespace

// Frees each joint's lists before the array that holds their pointers. Lists go back through
// DeAllocList and the array through DeAlloc, matching the way each was allocated.
void K3DSurface::ReleaseJoints() {
    ClassKMemory* memory = kcd ? kcd->Memory() : nullptr;
    if (joints && memory) {
        for (uint32_t i = 0; i < jointcount; ++i) {
            memory->DeAllocList(joints[i].keys);
            memory->DeAllocList(joints[i].vertices);
        }
        ClassKMemory::DeAlloc(joints);
    }
    joints = nullptr;
    jointcount = 0;
}

// The old joints and the animated buffer go first, so a count of 0, a count that is too large or a
// failed allocation leaves the model without joints, and rendering reads the plain vertex buffer
// again.
void K3DSurface::CreateJoints(uint32_t count) {
    ClassKMemory* memory = kcd ? kcd->Memory() : nullptr;
    if (!IsCreated() || !memory) return;
    ReleaseJoints();
    memory->DeAllocList(animatedbuffer);
    animatedbuffer = nullptr;
    animatedvalid = 0;
    if (count == 0) return;
    // Parents are 16-bit: a skeleton is at most 32768 joints.
    if (count > 32768) return;
    // Joint records hold pointers: they come from the plain allocation,
    // whose blocks are aligned for them (list blocks are 4-byte aligned).
    joints = static_cast<KJOINT3D*>(ClassKMemory::Alloc(count * uint32_t(sizeof(KJOINT3D))));
    if (!joints) return;
    for (uint32_t i = 0; i < count; ++i) {
        KJOINT3D& j = joints[i];
        // Null list pointers and zero counts describe a joint with no keys and no vertices;
        // ReleaseJoints, AttachJoint and Animate depend on them.
        std::memset(&j, 0, sizeof(j));
        ClassKMath::MatrixLoadIdentity(j.bind);
        ClassKMath::MatrixLoadIdentity(j.localbind);
        ClassKMath::MatrixLoadIdentity(j.skin);
        ClassKMath::MatrixLoadIdentity(j.globalpose);
        ClassKMath::MatrixLoadIdentity(j.inversebind);
        j.parent = -1;
    }
    jointcount = count;
    // The size equals that of the vertex buffer, so the same stream offsets and strides address
    // both.
    animatedbuffer = static_cast<uint8_t*>(memory->AllocList(vertexbuffersize));
    if (!animatedbuffer) {
        ReleaseJoints();
        return;
    }
    // Makes the next Animate copy the whole vertex buffer. The new buffer has no content yet, and
    // the joints write only positions and normals of attached vertices; everything else comes from
    // that copy.
    jointschanged = 1;
}

// Appends to the joint's list, so repeated calls add up. The count is 16 bits wide: 65000 entries
// plus 600 more are refused and the list stays as it was. Vertex numbers are not checked here;
// Animate skips those beyond the capacity.
void K3DSurface::AttachJoint(uint32_t joint, const uint16_t* indices, uint16_t count) {
    ClassKMemory* memory = kcd ? kcd->Memory() : nullptr;
    if (!joints || joint >= jointcount || !memory || (count && !indices)) return;
    KJOINT3D& j = joints[joint];
    const uint32_t total = uint32_t(j.vertexcount) + count;
    if (total == 0 || total > 0xFFFF) return;
    uint16_t* list = static_cast<uint16_t*>(memory->AllocList(total * 2));
    if (!list) return;
    if (j.vertexcount) std::memcpy(list, j.vertices, size_t(j.vertexcount) * 2);
    if (count) std::memcpy(list + j.vertexcount, indices, size_t(count) * 2);
    // The old list is freed only once the new one is filled, so a failed allocation above loses
    // nothing.
    memory->DeAllocList(j.vertices);
    j.vertices = list;
    j.vertexcount = uint16_t(total);
    jointschanged = 1;
}

void K3DSurface::SetJointProperties(uint32_t joint, const KVECTOR3D* position, const KVECTOR3D* rotation,
                                    int32_t parent) {
    const ClassKMath* math = kcd ? kcd->Math() : nullptr;
    if (!joints || joint >= jointcount || !position || !rotation || !math) return;
    if (parent >= 0) {
        // The parent exists and is not the joint or one of its descendants.
        if (uint32_t(parent) >= jointcount) return;
        // Walks from the proposed parent up to the root. If joint 0 is the parent of joint 1,
        // making 1 the parent of 0 visits 1, then 0, and is refused. The walk ends because earlier
        // calls kept the chains free of loops.
        for (int32_t p = parent; p >= 0; p = joints[p].parent)
            if (uint32_t(p) == joint) return;
    }
    KJOINT3D& j = joints[joint];
    j.parent = parent < 0 ? int16_t(-1) : int16_t(parent);
    ClassKMath::MatrixLoadIdentity(j.localbind);
    // The casts keep negative angles correct: -1024 becomes 64512, which is 15 turns of 4096 plus
    // 3072.
    math->MatrixSetRotate(uint16_t(rotation->x), uint16_t(rotation->y), uint16_t(rotation->z), j.localbind);
    ClassKMath::MatrixSetTranslate(position->x, position->y, position->z, j.localbind);
    if (j.parent < 0) {
        Copy(j.bind, j.localbind);
    } else {
        // The parent's bind matrix is taken as it stands now. A later change to the parent does
        // not reach its children, which must then be set again, from the root down.
        Copy(j.bind, joints[j.parent].bind);
        ClassKMath::MatrixMultiply(j.bind, j.localbind);
    }
    Copy(j.inversebind, j.bind);
    ClassKMath::MatrixReverse(j.inversebind);
    jointschanged = 1;
}

void K3DSurface::CreateJointKeyFrames(uint32_t joint, uint32_t translationKeys, uint32_t rotationKeys) {
    ClassKMemory* memory = kcd ? kcd->Memory() : nullptr;
    if (!joints || joint >= jointcount || !memory) return;
    KJOINT3D& j = joints[joint];
    // The earlier keys are gone even if the rest of the call fails. A null keys pointer is what
    // Animate and both key writers test before they use the counts.
    memory->DeAllocList(j.keys);
    j.keys = nullptr;
    const uint64_t total = uint64_t(translationKeys) + rotationKeys;
    if (total == 0) return;
    // Key storage is sized in 32 bits.
    if (total > UINT32_MAX / sizeof(KKEYFRAME3D)) {
        j.translationkeys = j.rotationkeys = 0;
        return;
    }
    j.keys = static_cast<KKEYFRAME3D*>(memory->AllocList(uint32_t(total * sizeof(KKEYFRAME3D))));
    if (!j.keys) {
        j.translationkeys = j.rotationkeys = 0;
        return;
    }
    std::memset(j.keys, 0, size_t(total) * sizeof(KKEYFRAME3D));
    j.translationkeys = translationKeys;
    j.rotationkeys = rotationKeys;
}

void K3DSurface::SetJointKeyFrames(uint32_t joint, const int32_t* keys, uint32_t count, bool rotation) {
    if (!joints || joint >= jointcount || count == 0 || !keys) return;
    KJOINT3D& j = joints[joint];
    if (!j.keys || count > (rotation ? j.rotationkeys : j.translationkeys)) return;
    // Both kinds share one block, translation first: with 3 translation keys, rotation key 0 is
    // element 3. Each call fills from the first key of its kind.
    KKEYFRAME3D* to = j.keys + (rotation ? j.translationkeys : 0);
    for (uint32_t k = 0; k < count; ++k) to[k] = {keys[4 * k], keys[4 * k + 1], keys[4 * k + 2], keys[4 * k + 3]};
}

// Works in three passes: interpolate the keys, build the skin matrices, move the attached
// vertices. The source is always the unmoved vertex buffer, so movement does not build up from
// call to call.
void K3DSurface::Animate(uint32_t time) {
    const ClassKMath* math = kcd ? kcd->Math() : nullptr;
    if (!joints || !animatedbuffer || !vertexbuffer || !math) return;
    if (jointschanged) {
        std::memcpy(animatedbuffer, vertexbuffer, vertexbuffersize);
        jointschanged = 0;
    }
    for (uint32_t i = 0; i < jointcount; ++i) {
        KJOINT3D& j = joints[i];
        int32_t zero[3] = {0, 0, 0};
        std::memcpy(j.posetranslation, zero, sizeof(zero));
        std::memcpy(j.poserotation, zero, sizeof(zero));
        if (!j.keys) continue;
        Interpolate(j.keys, j.translationkeys, time, j.posetranslation);
        Interpolate(j.keys + j.translationkeys, j.rotationkeys, time, j.poserotation);
    }
    // Joints are composed in index order from the parent's globalpose as it stands, so a parent
    // needs a lower index than its children to pass on the pose of this time.
    for (uint32_t i = 0; i < jointcount; ++i) {
        KJOINT3D& j = joints[i];
        int32_t pose[16];
        ClassKMath::MatrixLoadIdentity(pose);
        math->MatrixSetRotate(uint16_t(j.poserotation[0]), uint16_t(j.poserotation[1]), uint16_t(j.poserotation[2]),
                              pose);
        ClassKMath::MatrixSetTranslate(j.posetranslation[0], j.posetranslation[1], j.posetranslation[2], pose);
        int32_t local[16];
        Copy(local, j.localbind);
        ClassKMath::MatrixMultiply(local, pose);
        if (j.parent < 0 || uint32_t(j.parent) >= jointcount) {
            Copy(j.globalpose, local);
        } else {
            Copy(j.globalpose, joints[j.parent].globalpose);
            ClassKMath::MatrixMultiply(j.globalpose, local);
        }
        Copy(j.skin, j.globalpose);
        // inversebind takes a vertex from model space into the joint's bind space, and globalpose
        // carries it to the posed place. A pose equal to the bind cancels out, apart from
        // rounding.
        ClassKMath::MatrixMultiply(j.skin, j.inversebind);
    }
    const bool normals = streamoffset[K3D_STREAM_NORMAL] >= 0;
    for (uint32_t i = 0; i < jointcount; ++i) {
        const KJOINT3D& j = joints[i];
        const int32_t* s = j.skin;
        // There are no weights: a vertex listed by several joints ends up where the
        // highest-numbered of them puts it.
        for (uint32_t k = 0; k < j.vertexcount; ++k) {
            const uint32_t v = j.vertices[k];
            if (v >= vertexcapacity) continue;
            const uint8_t* p = StreamAt(vertexbuffer, K3D_STREAM_POSITION, v);
            const int64_t x = read32(p), y = read32(p + 4), z = read32(p + 8);
            uint8_t* q = StreamAt(animatedbuffer, K3D_STREAM_POSITION, v);
            // The 3x3 part is 20.12, stored by columns, while elements 12 to 14 are a translation
            // in whole units. With s[0] = 2048, x = 100 contributes 50.
            for (int r = 0; r < 3; ++r)
                write32(q + 4 * r, int32_t(((s[r] * x) >> 12) + ((s[4 + r] * y) >> 12) + ((s[8 + r] * z) >> 12) + s[12 + r]));
            if (!normals) continue;
            const int8_t* n = reinterpret_cast<const int8_t*>(StreamAt(vertexbuffer, K3D_STREAM_NORMAL, v));
            int8_t* m = reinterpret_cast<int8_t*>(StreamAt(animatedbuffer, K3D_STREAM_NORMAL, v));
            // Normals are directions, so the translation is left out.
            for (int r = 0; r < 3; ++r)
                m[r] = int8_t(((int64_t(s[r]) * n[0]) >> 12) + ((int64_t(s[4 + r]) * n[1]) >> 12) +
                              ((int64_t(s[8 + r]) * n[2]) >> 12));
        }
    }
    animatedvalid = 1;
}

int32_t K3DSurface::LdrOnJointStream(KLDR_3DCALLBACKINFO* info) {
    if (!joints || !info || !info->data || info->size < 4) return KERR_NODATA;
    struct Entry {
        uint16_t vertex, joint;
    };
    const uint32_t n = info->size / 4;
    std::vector<Entry> entries(n);
    const uint8_t* b = static_cast<const uint8_t*>(info->data);
    for (uint32_t i = 0; i < n; ++i)
        entries[i] = {uint16_t(b[4 * i] | b[4 * i + 1] << 8), uint16_t(b[4 * i + 2] | b[4 * i + 3] << 8)};
    // Sorting brings each joint's vertices together, so AttachJoint reallocates once per run and
    // not once per entry. Pairs (5, 1), (6, 0), (7, 1) give joint 0 the vertex 6 and joint 1 the
    // vertices 5 and 7.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& c) { return a.joint < c.joint; });
    std::vector<uint16_t> run;
    for (uint32_t i = 0; i < n;) {
        uint32_t e = i;
        run.clear();
        while (e < n && entries[e].joint == entries[i].joint && run.size() < 0xFFFF) run.push_back(entries[e++].vertex);
        AttachJoint(entries[i].joint, run.data(), uint16_t(run.size()));
        i = e;
    }
    return KERR_OK;
}

int32_t K3DSurface::LdrOnKeyFrameStream(KLDR_3DCALLBACKINFO* info) {
    if (!joints || !info || info->jointindex >= jointcount) return KERR_FAILED;
    KJOINT3D& j = joints[info->jointindex];
    if (!j.keys) return KERR_FAILED;
    const bool rotation = info->keyframekind == 1;
    const uint32_t count = info->size / uint32_t(sizeof(KKEYFRAME3D));
    // The sum is formed in 64 bits so it cannot wrap past the check. With 10 keys and
    // keyframeindex 8, a batch of 2 fits and a batch of 3 fails before anything is written.
    const uint64_t end = uint64_t(info->keyframeindex) + count;
    if (end > (rotation ? j.rotationkeys : j.translationkeys) || (count && !info->data)) return KERR_FAILED;
    KKEYFRAME3D* to = j.keys + (rotation ? j.translationkeys : 0) + info->keyframeindex;
    const uint8_t* b = static_cast<const uint8_t*>(info->data);
    for (uint32_t k = 0; k < count; ++k)
        to[k] = {read32(b + 16 * k), read32(b + 16 * k + 4), read32(b + 16 * k + 8), read32(b + 16 * k + 12)};
    // Moves the position on so that the reader's next batch continues after this one.
    info->keyframeindex += count;
    return KERR_OK;
}
