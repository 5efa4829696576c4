// Joint animation: key interpolation, a two-joint arm posed through its key
// frames against hand-worked positions and normals, the animated buffer as
// locking sees it, the checks on indexes, parents and counts, and the two
// loader callbacks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "m3d_rig.h"

// Found by argument lookup, so at file scope (internal linkage).
static bool operator==(const KVECTOR3D& a, const KVECTOR3D& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
static std::ostream& operator<<(std::ostream& o, const KVECTOR3D& v) { return o << v.x << "," << v.y << "," << v.z; }

namespace {

struct Model {
    M3DRig rig;
    K3DSurface model;
    explicit Model(uint32_t vertices = 4) {
        model.LinkKCD(rig.kcd());
        EXPECT_EQ(model.Create(vertices, 1, K3D_NOCOLORS | K3D_NOTEXCOORDS), KERR_OK);
    }
    // Position of vertex i in the buffer locking hands out.
    KVECTOR3D At(uint32_t i, bool animated = true) {
        K3DSURFACEINFO info;
        EXPECT_TRUE(model.Lock(&info, animated));
        KVECTOR3D v;
        std::memcpy(&v, info.position + size_t(info.positionstride) * i, sizeof(v));
        model.Unlock();
        return v;
    }
    std::vector<int> Normal(uint32_t i) {
        K3DSURFACEINFO info;
        EXPECT_TRUE(model.Lock(&info, true));
        const int8_t* n = reinterpret_cast<const int8_t*>(info.normal + size_t(info.normalstride) * i);
        std::vector<int> out = {n[0], n[1], n[2]};
        model.Unlock();
        return out;
    }
};

TEST(Joints, TranslationKeysInterpolate) {
    Model m;
    m.model.CreateJoints(1);
    const uint16_t vertex = 0;
    m.model.AttachJoint(0, &vertex, 1);
    m.model.CreateJointKeyFrames(0, 3, 0);
    const int32_t keys[] = {0, 0, 0, 0, 100, 1000, -40, 8, 200, 1000, -40, 8};
    m.model.SetJointKeyFrames(0, keys, 3, false);
    const struct {
        int32_t time, x, y, z;
    } cases[] = {{-5, 0, 0, 0},        {0, 0, 0, 0},         {25, 250, -10, 2},   {50, 500, -20, 4},
                 {99, 988, -39, 7},    {100, 1000, -40, 8},  {150, 1000, -40, 8}, {201, 1000, -40, 8},
                 {100000, 1000, -40, 8}};
    for (const auto& c : cases) {
        m.model.Animate(uint32_t(c.time));
        EXPECT_EQ(m.At(0), (KVECTOR3D{c.x, c.y, c.z})) << "time " << c.time;
    }
    // No rotation keys: the joint is not turned.
    EXPECT_EQ(m.model.joints[0].poserotation[0] | m.model.joints[0].poserotation[2], 0);
    // Back to the unanimated vertices, joints kept.
    m.model.ResetAnimation();
    EXPECT_EQ(m.At(0), (KVECTOR3D{0, 0, 0}));
    EXPECT_EQ(m.model.jointcount, 1u);
}

TEST(Joints, ArmTurnsAndStretchesThroughItsKeys) {
    Model m;
    m.model.SetVertex(0, 100, 0, 0);  // on the upper arm
    m.model.SetVertex(1, 200, 0, 0);  // on the forearm
    m.model.SetVertex(2, 300, 0, 0);  // on nothing
    m.model.SetNormal(1, 127, 0, 0);  // stored as 87
    m.model.CreateJoints(2);
    const KVECTOR3D origin = {0, 0, 0}, elbow = {100, 0, 0};
    m.model.SetJointProperties(0, &origin, &origin, -1);
    m.model.SetJointProperties(1, &elbow, &origin, 0);
    const uint16_t upper = 0, fore = 1;
    m.model.AttachJoint(0, &upper, 1);
    m.model.AttachJoint(1, &fore, 1);
    // The shoulder turns a quarter turn about z; the forearm grows by 50.
    m.model.CreateJointKeyFrames(0, 0, 2);
    const int32_t turn[] = {0, 0, 0, 0, 100, 0, 0, 1024};
    m.model.SetJointKeyFrames(0, turn, 2, true);
    m.model.CreateJointKeyFrames(1, 2, 0);
    const int32_t grow[] = {0, 0, 0, 0, 100, 50, 0, 0};
    m.model.SetJointKeyFrames(1, grow, 2, false);

    m.model.Animate(0);
    EXPECT_EQ(m.At(0), (KVECTOR3D{100, 0, 0}));
    EXPECT_EQ(m.At(1), (KVECTOR3D{200, 0, 0}));
    m.model.Animate(100);
    EXPECT_EQ(m.At(0), (KVECTOR3D{0, 100, 0}));
    EXPECT_EQ(m.At(1), (KVECTOR3D{0, 250, 0}));
    EXPECT_EQ(m.At(2), (KVECTOR3D{300, 0, 0}));
    EXPECT_EQ(m.Normal(1), (std::vector<int>{0, 87, 0}));
    // Half way: an eighth of a turn and 25 longer.
    m.model.Animate(50);
    const KVECTOR3D half = m.At(1);
    EXPECT_NEAR(half.x, 159, 1);  // 225 x cos 45
    EXPECT_NEAR(half.y, 159, 1);
    // The unanimated vertices are untouched.
    EXPECT_EQ(m.At(1, false), (KVECTOR3D{200, 0, 0}));
}

TEST(Joints, LastJointWinsAndBadRequestsChangeNothing) {
    Model m(8);
    m.model.SetVertex(5, 10, 20, 30);
    m.model.CreateJoints(3);
    const uint16_t five = 5, far = 60000;
    m.model.AttachJoint(1, &five, 1);
    m.model.AttachJoint(2, &five, 1);
    m.model.AttachJoint(2, &far, 1);  // beyond the vertices: skipped
    m.model.AttachJoint(3, &five, 1);  // no such joint
    const int32_t one[] = {0, 1, 0, 0}, two[] = {0, 2, 0, 0};
    m.model.CreateJointKeyFrames(1, 1, 0);
    m.model.SetJointKeyFrames(1, one, 1, false);
    m.model.CreateJointKeyFrames(2, 1, 0);
    m.model.SetJointKeyFrames(2, two, 1, false);
    m.model.Animate(0);
    EXPECT_EQ(m.At(5), (KVECTOR3D{12, 20, 30}));

    // Parents: none beyond the joints, none that closes a loop.
    const KVECTOR3D p = {1, 2, 3}, r = {0, 0, 0};
    m.model.SetJointProperties(1, &p, &r, 0);
    m.model.SetJointProperties(2, &p, &r, 1);
    m.model.SetJointProperties(0, &p, &r, 2);
    m.model.SetJointProperties(1, &p, &r, 1);
    m.model.SetJointProperties(0, &p, &r, 3);
    EXPECT_EQ(m.model.joints[0].parent, -1);
    EXPECT_EQ(m.model.joints[1].parent, 0);
    EXPECT_EQ(m.model.joints[2].bind[12], 2);  // two steps of 1 down the chain

    // Key counts: more keys than created are not copied; counts that would
    // wrap leave no keys; attachments stop at 65535.
    const int32_t many[12] = {0, 9, 9, 9, 1, 9, 9, 9, 2, 9, 9, 9};
    m.model.SetJointKeyFrames(1, many, 3, false);
    EXPECT_EQ(m.model.joints[1].keys[0].x, 1);
    m.model.CreateJointKeyFrames(0, 0xFFFFFFFFu, 2);
    EXPECT_EQ(m.model.joints[0].keys, nullptr);
    EXPECT_EQ(m.model.joints[0].translationkeys, 0u);
    std::vector<uint16_t> lots(65535, 1);
    m.model.AttachJoint(0, lots.data(), 65535);
    m.model.AttachJoint(0, lots.data(), 1);
    EXPECT_EQ(m.model.joints[0].vertexcount, 65535);

    // No joints: nothing animates.
    m.model.CreateJoints(0);
    m.model.Animate(0);
    EXPECT_EQ(m.model.animatedvalid, 0);
    EXPECT_EQ(m.At(5), (KVECTOR3D{10, 20, 30}));
}

TEST(Joints, LoaderCallbacks) {
    Model m(8);
    KLDR_3DCALLBACKINFO info{};
    EXPECT_EQ(m.model.LdrOnJointStream(&info), KERR_NODATA);
    m.model.CreateJoints(3);
    EXPECT_EQ(m.model.LdrOnJointStream(&info), KERR_NODATA);
    // (vertex, joint) pairs in any order: each joint gets its vertices in
    // the order given.
    const uint8_t pairs[] = {7, 0, 2, 0, 1, 0, 0, 0, 3, 0, 2, 0, 4, 0, 0, 0, 6, 0, 9, 0};
    info.data = pairs;
    info.size = sizeof(pairs);
    EXPECT_EQ(m.model.LdrOnJointStream(&info), KERR_OK);
    ASSERT_EQ(m.model.joints[0].vertexcount, 2);
    EXPECT_EQ(m.model.joints[0].vertices[0], 1);
    EXPECT_EQ(m.model.joints[0].vertices[1], 4);
    ASSERT_EQ(m.model.joints[2].vertexcount, 2);
    EXPECT_EQ(m.model.joints[2].vertices[0], 7);
    EXPECT_EQ(m.model.joints[2].vertices[1], 3);

    m.model.CreateJointKeyFrames(1, 2, 3);
    const int32_t keys[8] = {0, 1, 2, 3, 10, 4, 5, 6};
    info = KLDR_3DCALLBACKINFO{};
    info.jointindex = 1;
    info.keyframekind = 1;
    info.data = keys;
    info.size = sizeof(keys);
    EXPECT_EQ(m.model.LdrOnKeyFrameStream(&info), KERR_OK);
    EXPECT_EQ(info.keyframeindex, 2u);
    EXPECT_EQ(m.model.joints[1].keys[2].x, 1);
    EXPECT_EQ(m.model.joints[1].keys[3].time, 10);
    EXPECT_EQ(m.model.LdrOnKeyFrameStream(&info), KERR_FAILED);  // only one rotation key left
    info.keyframekind = 0;
    info.keyframeindex = 0;
    EXPECT_EQ(m.model.LdrOnKeyFrameStream(&info), KERR_OK);
    info.jointindex = 0;  // no key storage
    EXPECT_EQ(m.model.LdrOnKeyFrameStream(&info), KERR_FAILED);
    info.jointindex = 3;
    EXPECT_EQ(m.model.LdrOnKeyFrameStream(&info), KERR_FAILED);
}

}  // namespace
