// KLoader_3DS: the chunk walk over untrusted 3DS data and the batched
// delivery of vertices, faces, texture coordinates and material colours.
#include "model3d/kldr_3ds.h"

#include <cstring>

#include "core/kmod_math.h"
#include "core/kmod_std.h"
#include "model3d/ksurf_3d.h"

namespace {

// HEADER is a chunk's 2-byte id and 4-byte length. The batch sizes are tied to BATCHBYTES: 85 * 12
// is 1020, 64 * 16 is 1024, and 256 colours of 4 bytes are 1024. Raising one without the buffer
// would overrun it.
enum : uint32_t {
    HEADER = 6,
    BATCHBYTES = 1024,
    VERTEXBATCH = 85,   // 12-byte entries
    FACEBATCH = 64,     // 16-byte entries
    GROUPBATCH = 256,   // face indexes per colour batch
};

void put32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

// A list's announced count, cut to the entries its room really holds.
uint32_t Fitting(uint32_t count, size_t room, uint32_t entryBytes) {
    // Rounds down to whole entries: 100 announced vertices in 50 bytes of room become 4.
    const size_t fits = room / entryBytes;
    return count < fits ? count : static_cast<uint32_t>(fits);
}

}  // namespace

// Reads low byte first on any machine. There is no bounds check, so callers must first have
// established that both bytes lie inside the data.
uint16_t KLoader_3DS::U16(size_t at) const {
    return static_cast<uint16_t>(data[at] | data[at + 1] << 8);
}

uint32_t KLoader_3DS::U32(size_t at) const {
    // Each byte is widened before its shift, because a byte of 0x80 or more moved up 24 places
    // would not fit a signed int.
    return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
           uint32_t(data[at + 3]) << 24;
}

// Accepts a chunk only if it lies wholly inside its parent, and returns false otherwise, which
// ends the caller's walk. The length includes the header: at 16 with end 100, a length of 84 is
// accepted and 85 is refused.
bool KLoader_3DS::ChunkAt(size_t at, size_t end, uint16_t& id, size_t& chunkEnd) const {
    // The test of at against end comes before the subtraction, which would wrap round if at were
    // larger.
    if (end > size || at > end || end - at < HEADER) return false;
    id = U16(at);
    const uint64_t length = U32(at + 2);
    // A length below HEADER is refused so that each walk moves forward by at least 6 bytes and
    // must end.
    if (length < HEADER || length > uint64_t(end - at)) return false;
    chunkEnd = at + static_cast<size_t>(length);
    return true;
}

// The buffer needs K3DS_NAMELENGTH + 1 bytes. A longer name is cut but still skipped up to its
// zero, so the returned offset is right for what follows; a name without a zero ends at end.
size_t KLoader_3DS::ReadName(size_t at, size_t end, char* name) const {
    size_t kept = 0;
    while (at < end && data[at] != 0) {
        if (kept < K3DS_NAMELENGTH) name[kept++] = static_cast<char>(data[at]);
        ++at;
    }
    name[kept] = 0;
    return at < end ? at + 1 : end;
}

int32_t KLoader_3DS::FloatToFixedSaturated(uint32_t bits, int32_t fraction) {
    const uint32_t exponent = (bits >> 23) & 0xFF;
    // Tested before the saturation, since a NaN has the largest exponent too and would come out as
    // a huge coordinate.
    if (exponent == 0xFF && (bits & 0x7FFFFF)) return 0;  // NaN
    const bool negative = (bits >> 31) != 0;
    // |value| >= 2^(31 - fraction) does not fit: saturate (infinity too).
    if (int32_t(exponent) - 127 >= 31 - fraction) return negative ? -0x7FFFFFFF : 0x7FFFFFFF;
    return ClassKMath::FloatToFixed(bits, fraction);
}

// Copies no mesh data: it notes offsets into the file and counts cut to the room, which Start
// reads later without further checks. A repeated vertex, face or texture chunk replaces the
// earlier one, while material groups add up. The nested flag limits the recursion to one level,
// however the data is built.
void KLoader_3DS::LoadObjectMeshInfo(Work& work, Object& object, size_t start, size_t end,
                                     bool nested) {
    size_t p = start;
    uint16_t id;
    size_t chunkEnd;
    while (ChunkAt(p, end, id, chunkEnd)) {
        const size_t contents = p + HEADER;
        const size_t room = chunkEnd - contents;
        switch (id) {
        case K3DS_CHUNK_VERTICES:
            if (room >= 2) {
                object.vertices = Fitting(U16(contents), room - 2, 12);
                object.vertexlist = contents + 2;
            }
            break;
        case K3DS_CHUNK_FACES:
            if (room >= 2) {
                // An entry is 8 bytes, of which Start uses the first six, the three vertex
                // indexes.
                object.faces = Fitting(U16(contents), room - 2, 8);
                object.facelist = contents + 2;
                // The face list's own sub-chunks follow the list, inside it.
                if (!nested)
                    LoadObjectMeshInfo(work, object, contents + 2 + size_t(object.faces) * 8, chunkEnd,
                                       true);
            }
            break;
        case K3DS_CHUNK_FACEMATERIAL: {
            char name[K3DS_NAMELENGTH + 1];
            const size_t after = ReadName(contents, chunkEnd, name);
            // Two bytes must remain after the name for the group's count; a group beyond the table
            // is skipped.
            if (object.groups >= K3DS_MAXGROUPS || chunkEnd - after < 2) break;
            for (uint32_t m = 0; m < K3DS_MAXMATERIALS; ++m) {
                const Material& material = work.material[m];
                // Only materials already read can match, so a material has to precede the objects
                // that use it. Both names went through ReadName, so long ones were cut alike.
                if (!material.present || !ClassKStd::StrEqual(material.name, name, true)) continue;
                Group& group = object.group[object.groups++];
                group.material = static_cast<uint8_t>(m);
                group.list = after + 2;
                group.count = Fitting(U16(after), chunkEnd - after - 2, 2);
                // The first match ends the search, so a second material of the same name is not
                // used.
                break;
            }
            break;
        }
        case K3DS_CHUNK_TEXCOORDS:
            if (room >= 2) {
                object.texcoordlist = contents + 2;
                // The count comes from the chunk's size, not from the number it announces; Start
                // limits it again to the object's vertices.
                object.texcoords = static_cast<uint32_t>((room - 2) / 8);
            }
            break;
        default:
            break;
        }
        p = chunkEnd;
    }
}

void KLoader_3DS::LoadObjectInfo(Work& work, Object& object, size_t start, size_t end) {
    size_t p = start;
    uint16_t id;
    size_t chunkEnd;
    while (ChunkAt(p, end, id, chunkEnd)) {
        // All mesh chunks of one object write to the same record.
        if (id == K3DS_CHUNK_MESH) LoadObjectMeshInfo(work, object, p + HEADER, chunkEnd, false);
        p = chunkEnd;
    }
}

void KLoader_3DS::LoadObjectData(Work& work, size_t start, size_t end) {
    size_t p = start;
    uint16_t id;
    size_t chunkEnd;
    while (ChunkAt(p, end, id, chunkEnd)) {
        const size_t contents = p + HEADER;
        // Objects and materials beyond their tables are passed over, and the walk goes on.
        if (id == K3DS_CHUNK_OBJECT && work.objects < K3DS_MAXOBJECTS) {
            Object& object = work.object[work.objects++];
            const size_t after = ReadName(contents, chunkEnd, object.name);
            object.present = 1;
            LoadObjectInfo(work, object, after, chunkEnd);
        } else if (id == K3DS_CHUNK_MATERIAL && work.materials < K3DS_MAXMATERIALS) {
            // Name sub-chunk, then the headers of the first colour chunk and
            // of its 24-bit colour, then R, G, B.
            Material& material = work.material[work.materials];
            if (chunkEnd - contents >= HEADER) {
                // The name's own chunk header is skipped by its fixed size without being read.
                const size_t after = ReadName(contents + HEADER, chunkEnd, material.name);
                // Two headers of 6 bytes and 3 colour bytes make 15. If they are missing, the
                // count does not move and the next material takes over this slot.
                if (chunkEnd - after >= 15) {
                    const size_t rgb = after + 12;
                    // Red goes in the lowest byte and the top byte is 0xFF: R 0x11, G 0x22, B 0x33
                    // give 0xFF332211.
                    material.colour = 0xFF000000u | data[rgb] | uint32_t(data[rgb + 1]) << 8 |
                                      uint32_t(data[rgb + 2]) << 16;
                    material.present = 1;
                    ++work.materials;
                }
            }
        }
        p = chunkEnd;
    }
}

// Works in two passes: the whole file is indexed into Work first, because LdrOnCreate needs the
// totals, and then each object's lists are converted and delivered in batches. The first result
// other than KERR_OK is returned at once, leaving the model with what it has received so far.
int KLoader_3DS::Start(K3DSurface* model, const void* bytes, uint32_t length, int8_t scaleshift,
                       uint32_t flags) {
    if (!model || !bytes) return KERR_UNSUPPORTED;
    LinkData(bytes, length);
    SetByteOrder(false);
    // The size test protects the two-byte read after it.
    if (size < 2 || U16(0) != K3DS_CHUNK_MAIN) return KERR_UNSUPPORTED;

    Work work;
    // The later loops run over the whole object table, so unused records must hold zero counts.
    // Offset 0 can stand for "no list" because the main chunk's id lies there.
    std::memset(&work, 0, sizeof(work));
    // Past the main chunk's size and the 10-byte version chunk.
    size_t p = 16;
    uint16_t id;
    size_t chunkEnd;
    // Data shorter than this starting offset yields no chunks, and the model is then created with
    // zero counts.
    while (ChunkAt(p, size, id, chunkEnd)) {
        if (id == K3DS_CHUNK_EDITOR) LoadObjectData(work, p + HEADER, chunkEnd);
        p = chunkEnd;
    }

    uint64_t vertices = 0, faces = 0;
    for (const Object& object : work.object) {
        vertices += object.vertices;
        faces += object.faces;
    }
    KLDR_3DCALLBACKINFO info;
    std::memset(&info, 0, sizeof(info));
    // Totals beyond 32 bits cannot occur (32 x 65535); the model refuses
    // what its indexes cannot address.
    info.vertexcount = static_cast<uint32_t>(vertices);
    info.polygoncount = static_cast<uint32_t>(faces);
    info.texcoordpervertex = 1;
    info.colorpervertex = 0;
    info.normalpervertex = 1;
    info.createflags = flags;
    int result = model->LdrOnCreate(&info);
    if (result != KERR_OK) return result;

    // Vertices are converted with 12 fraction bits and then shifted down. With scaleshift 0, 1.0
    // goes from 4096 to 64; with 2 it ends as 256. The clamps keep the shift between 0 and 31,
    // outside which it would be undefined.
    int32_t shift = 6 - scaleshift;
    if (shift < 0) shift = 0;
    if (shift > 31) shift = 31;

    uint8_t batch[BATCHBYTES];
    uint32_t before = 0;      // vertices of the records before
    uint32_t facesBefore = 0;
    for (const Object& object : work.object) {
        if (object.vertexlist && object.vertices) {
            info.vertexindex = before;
            for (uint32_t i = 0; i < object.vertices;) {
                // The last batch takes the remainder: 200 vertices go out as 85, 85 and 30.
                const uint32_t n = object.vertices - i < VERTEXBATCH ? object.vertices - i : VERTEXBATCH;
                for (uint32_t k = 0; k < n; ++k) {
                    const size_t at = object.vertexlist + size_t(i + k) * 12;
                    for (int c = 0; c < 3; ++c) {
                        int32_t v = FloatToFixedSaturated(U32(at + 4 * c), 12);
                        // Values one step away from a whole number snap to it before the shift:
                        // 4095 >> 6 would give 63, while 4096 >> 6 gives 64. The largest value is
                        // left out because adding 1 would overflow.
                        if ((v & 0xFFF) == 0xFFF && v != 0x7FFFFFFF) ++v;
                        if ((v & 0xFFF) == 0x001) --v;
                        put32(batch + k * 12 + 4 * c, v >> shift);
                    }
                }
                info.data = batch;
                info.size = n * 12;
                if ((result = model->LdrOnVertexStream(&info)) != KERR_OK) return result;
                i += n;
            }
        }
        if (object.facelist && object.faces) {
            info.polygonindex = facesBefore;
            for (uint32_t i = 0; i < object.faces;) {
                const uint32_t n = object.faces - i < FACEBATCH ? object.faces - i : FACEBATCH;
                for (uint32_t k = 0; k < n; ++k) {
                    // Indexes in the file count from the object's own first vertex; adding before
                    // makes them count across the model, so index 3 after 100 earlier vertices
                    // becomes 103.
                    const size_t at = object.facelist + size_t(i + k) * 8;
                    for (int c = 0; c < 3; ++c)
                        put32(batch + k * 16 + 4 * c, static_cast<int32_t>(U16(at + 2 * c) + before));
                    put32(batch + k * 16 + 12, 0xFFFFFF);
                }
                info.data = batch;
                info.size = n * 16;
                if ((result = model->LdrOnPolygonStream(&info)) != KERR_OK) return result;
                i += n;
            }
        }
        if (object.texcoordlist) {
            info.texcoordindex = before;
            // Texture coordinates share the vertices' numbering, so extra ones would run into the
            // next object's range.
            const uint32_t total = object.vertices < object.texcoords ? object.vertices : object.texcoords;
            for (uint32_t i = 0; i < total;) {
                const uint32_t n = total - i < VERTEXBATCH ? total - i : VERTEXBATCH;
                for (uint32_t k = 0; k < n; ++k) {
                    const size_t at = object.texcoordlist + size_t(i + k) * 8;
                    for (int c = 0; c < 2; ++c) {
                        // Adds 1.0 to each coordinate, so 0.5 becomes 98304, which is 1.5. The sum
                        // is 64-bit because a saturated value plus 0x10000 exceeds 32 bits.
                        int64_t v = int64_t(FloatToFixedSaturated(U32(at + 4 * c), 16)) + 0x10000;
                        if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
                        if ((v & 0xFFFF) == 0xFFFF && v != 0x7FFFFFFF) ++v;
                        if ((v & 0xFFFF) == 0x0001) --v;
                        put32(batch + k * 12 + 4 * c, static_cast<int32_t>(v));
                    }
                    put32(batch + k * 12 + 8, 1);
                }
                info.data = batch;
                info.size = n * 12;
                if ((result = model->LdrOnTexelStream(&info)) != KERR_OK) return result;
                i += n;
            }
        }
        for (uint32_t g = 0; g < object.groups; ++g) {
            const Group& group = object.group[g];
            const uint32_t colour = work.material[group.material].colour;
            for (uint32_t i = 0; i < group.count; i += GROUPBATCH) {
                const uint32_t n = group.count - i < GROUPBATCH ? group.count - i : GROUPBATCH;
                uint32_t k = 0;
                // Consecutive face indexes are joined into one delivery: 4, 5, 6, 9 make a run of
                // three and a run of one. A run stops at the batch's end, so its colours fit the
                // buffer.
                while (k < n) {
                    const uint32_t first = U16(group.list + size_t(i + k) * 2);
                    uint32_t run = 1;
                    while (k + run < n && U16(group.list + size_t(i + k + run) * 2) == first + run) ++run;
                    // Faces of this object only: an index past its list would
                    // colour another object's faces.
                    uint32_t kept = first < object.faces ? object.faces - first : 0;
                    // With 10 faces, a run of 4 from index 8 keeps 2, and a run from index 12
                    // keeps none.
                    if (kept > run) kept = run;
                    if (kept) {
                        for (uint32_t c = 0; c < kept; ++c) put32(batch + c * 4, static_cast<int32_t>(colour));
                        info.colorindex = facesBefore + first;
                        info.data = batch;
                        info.size = kept * 4;
                        if ((result = model->LdrOnColorStream(&info)) != KERR_OK) return result;
                    }
                    // Moves on by the full run, not by kept, so dropped indexes are not looked at
                    // again.
                    k += run;
                }
            }
        }
        // Advanced only after all of the object's streams, which use both values as their base.
        before += object.vertices;
        facesBefore += object.faces;
    }
    return KERR_OK;
}
