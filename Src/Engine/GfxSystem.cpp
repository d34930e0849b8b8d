// The system handle: memory hooks, lastError, the sketch registry and the
// clipboard registry.
#include "GfxInternal.h"

#include <cstdlib>
#include <new>

namespace {

// The defaults ignore their third parameter and pass the size straight to the C heap, so a system
// built with them behaves like plain malloc, free and realloc.
void* defaultAlloc(int32_t size, int32_t) { return std::malloc(static_cast<size_t>(size)); }
void defaultFree(void* pointer, int32_t) { std::free(pointer); }
void* defaultRealloc(void* pointer, int32_t size, int32_t) { return std::realloc(pointer, static_cast<size_t>(size)); }

}  // namespace

// The block is taken from the caller's allocator, built in place, and then given both registries.
// If either registry cannot be created, both are destroyed, whichever one failed, and the block
// goes back to the same allocator. The caller then gets null.
GfxSystem* gfxCreateSystemWithAllocator(const GfxAllocator& allocator)
{
    void* memory = allocator.allocate(sizeof(GfxSystem));
    if (!memory) return nullptr;
    // Placement new is needed because the memory comes from the allocator rather than operator
    // new. The empty braces value-initialise every field before the allocator and matrix are set.
    GfxSystem* system = new (memory) GfxSystem{};
    system->allocator = allocator;
    system->clipView = gfxMatrixIdentity();
    // Each chunk's byte size is its entry count times the entry size: for sketches,
    // GFX_SKETCH_REGISTRY_PER_CHUNK pointer-sized entries.
    if (!gfxChunkArrayCreate(&system->sketches, allocator, sizeof(GfxSketch*),
                             GFX_SKETCH_REGISTRY_PER_CHUNK * static_cast<int32_t>(sizeof(GfxSketch*)),
                             GFX_SKETCH_REGISTRY_CHUNKS) ||
        !gfxChunkArrayCreate(&system->clipRegistry, allocator, sizeof(GfxClipRegistryEntry),
                             GFX_CLIP_REGISTRY_PER_CHUNK * static_cast<int32_t>(sizeof(GfxClipRegistryEntry)),
                             GFX_CLIP_REGISTRY_CHUNKS)) {
        gfxChunkArrayDestroy(&system->sketches);
        gfxChunkArrayDestroy(&system->clipRegistry);
        // The explicit destructor call pairs with the placement new; only after it is the raw
        // block released.
        system->~GfxSystem();
        allocator.release(memory);
        return nullptr;
    }
    system->lastError = GFX_OK;
    return system;
}

GfxSystem* gfxCreateSystem()
{
    GfxAllocator allocator;
    allocator.alloc = defaultAlloc;
    allocator.free = defaultFree;
    allocator.realloc = defaultRealloc;
    allocator.userData = 0;
    return gfxCreateSystemWithAllocator(allocator);
}

// Every registered sketch is destroyed first, skipping null slots, so that the registries are
// still intact while the sketches are torn down.
void gfxDestroySystem(GfxSystem* system)
{
    if (!system) return;
    for (int32_t i = 0; i < system->sketches.count; ++i) {
        GfxSketch* sketch = *gfxChunkArrayGet<GfxSketch*>(&system->sketches, i);
        if (sketch) gfxDestroySketch(sketch);
    }
    gfxChunkArrayDestroy(&system->sketches);
    gfxChunkArrayDestroy(&system->clipRegistry);
    // The allocator is copied out because it lives inside the object that the next line destroys.
    const GfxAllocator allocator = system->allocator;
    system->~GfxSystem();
    allocator.release(system);
}

int32_t gfxGetLastError(GfxSystem* system)
{
    // A null system cannot hold an error, so GFX_ERR_INVALID is returned without being stored.
    return system ? system->lastError : GFX_ERR_INVALID;
}

void gfxClearLastError(GfxSystem* system)
{
    if (system) system->lastError = GFX_OK;
}

void gfxGetSystemAttributes(GfxSystem* system, GfxSystemAttributes* attributes)
{
    if (!system) return;
    if (!attributes) {
        system->lastError = GFX_ERR_INVALID;
        return;
    }
    // Only the fields whose flags are set are written; the caller's other fields are left as they
    // were.
    const int32_t flags = attributes->flags;
    if (flags & GFX_SYSTEM_ALLOC) attributes->alloc = system->allocator.alloc;
    if (flags & GFX_SYSTEM_FREE) attributes->free = system->allocator.free;
    if (flags & GFX_SYSTEM_REALLOC) attributes->realloc = system->allocator.realloc;
    if (flags & GFX_SYSTEM_USER_DATA) attributes->userData = system->allocator.userData;
    if (flags & GFX_SYSTEM_CLIPBOARD_VALID)
        attributes->clipboardValid = (system->clipSketch >= 0 && system->clipLayer >= 0) ? 1 : 0;
    system->lastError = GFX_OK;
}

GfxSketch* gfxSketchById(const GfxSystem* system, int32_t id)
{
    // The id is a direct index into the registry, so an out-of-range id gives null. The system
    // itself must not be null.
    if (id < 0 || id >= system->sketches.count) return nullptr;
    return *gfxChunkArrayGet<GfxSketch*>(&system->sketches, id);
}
