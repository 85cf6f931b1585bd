#pragma once
#include <cstdint>

// The facts of the game's network protocol that a demo decoder needs: which fields of an
// entity state and a player state a delta carries, in what order and with how many bits, and
// the numbers the game gives its events, means of death, items and configuration strings.
// One table set per protocol (FieldTables.cpp); nothing else in the program spells them.
namespace demo {

// The fields of an entity state in the decoder's own fixed order (the slots of
// EntityState::fields). A protocol's table says in which order a delta sends them.
enum EntityField : std::uint8_t {
    EsType, EsFlags,
    EsPosType, EsPosTime, EsPosDuration, EsPosBase0, EsPosBase1, EsPosBase2, EsPosDelta0, EsPosDelta1, EsPosDelta2,
    EsAposType, EsAposTime, EsAposDuration, EsAposBase0, EsAposBase1, EsAposBase2, EsAposDelta0, EsAposDelta1,
    EsAposDelta2,
    EsTime, EsTime2,
    EsOrigin0, EsOrigin1, EsOrigin2, EsOrigin20, EsOrigin21, EsOrigin22,
    EsAngles0, EsAngles1, EsAngles2, EsAngles20, EsAngles21, EsAngles22,
    EsOtherEntityNum, EsOtherEntityNum2, EsGroundEntityNum,
    EsConstantLight, EsLoopSound, EsModelIndex, EsModelIndex2, EsClientNum, EsFrame, EsSolid,
    EsEvent, EsEventParm, EsPowerups, EsWeapon, EsLegsAnim, EsTorsoAnim, EsGeneric1,
    EntityFieldCount
};

// The single fields of a player state (the slots of PlayerState::fields); the four arrays
// (stats, persistant, ammo, powerups) travel apart.
enum PlayerField : std::uint8_t {
    PsCommandTime, PsPmType, PsBobCycle, PsPmFlags, PsPmTime,
    PsOrigin0, PsOrigin1, PsOrigin2, PsVelocity0, PsVelocity1, PsVelocity2,
    PsWeaponTime, PsGravity, PsSpeed, PsDeltaAngles0, PsDeltaAngles1, PsDeltaAngles2,
    PsGroundEntityNum, PsLegsTimer, PsLegsAnim, PsTorsoTimer, PsTorsoAnim, PsMovementDir,
    PsGrapplePoint0, PsGrapplePoint1, PsGrapplePoint2,
    PsEFlags, PsEventSequence, PsEvents0, PsEvents1, PsEventParms0, PsEventParms1,
    PsExternalEvent, PsExternalEventParm,
    PsClientNum, PsWeapon, PsWeaponState, PsViewAngles0, PsViewAngles1, PsViewAngles2, PsViewHeight,
    PsDamageEvent, PsDamageYaw, PsDamagePitch, PsDamageCount, PsGeneric1, PsLoopSound, PsJumppadEnt,
    PlayerFieldCount
};

// One field as a delta sends it: its slot and its width. Bits 0: a float (sent as a small
// whole number in FloatIntBits bits when it is one, else its 32 bits); negative: a signed
// integer of that many bits.
struct NetField {
    std::uint8_t slot;
    std::int8_t bits;
};

// Whole-number floats: FloatIntBits bits holding the value plus FloatIntBias.
inline constexpr int FloatIntBits = 13;
inline constexpr int FloatIntBias = 1 << (FloatIntBits - 1);

// The entity numbers: GEntityNumBits bits on the wire, MaxGEntities - 1 ends a list,
// MaxGEntities - 2 is the world (an attacker that is no player).
inline constexpr int GEntityNumBits = 10;
inline constexpr int MaxGEntities = 1 << GEntityNumBits;
inline constexpr int EntityNumWorld = MaxGEntities - 2;
inline constexpr int EntityNumNone = MaxGEntities - 1;
inline constexpr int MaxConfigStrings = 1024;
inline constexpr int MaxClients = 64;
// The player state's arrays: 16 entries each, a 16-bit mask of the changed ones.
inline constexpr int PlayerArraySize = 16;
// Snapshots the game keeps to delta from (a delta base further back is not there).
inline constexpr int PacketBackup = 32;
// The longest area mask a snapshot may carry.
inline constexpr int MaxAreaMaskBytes = 32;
// The two bits the game toggles in an entity's event so the same event twice is seen twice.
inline constexpr int EventToggleBits = 0x300;

// A masked entity delta (the plain formats) names its changed fields by a
// MaskIndexBits-bit index into CommonEntityMasks, or, at ExplicitEntityMask, by a mask of one
// bit per field of the table that follows; bit i of a mask is field i of the table.
inline constexpr int EntityMaskIndexBits = 5;
inline constexpr int ExplicitEntityMask = (1 << EntityMaskIndexBits) - 1;
extern const std::uint64_t CommonEntityMasks[ExplicitEntityMask];

// What a protocol's game code means by its numbers (events, means of death, items,
// configuration strings).
struct GameNumbers {
    int entityEventsBase;  // an entity type above this is a temporary event entity: type - base is its event
    int playerEntityType;  // the entity type of a player
    int evItemPickup;      // a player picked up an item; eventParm is the item's index
    int evObituary;        // otherEntityNum the target, otherEntityNum2 the attacker, eventParm the means
    const char* const* meansOfDeath; // names by number
    int meansOfDeathCount;
    int modSuicide;        // the means a player's own "kill" gives
    // Item indices of the power-ups (quad damage and the others), with their names.
    struct Item {
        int index;
        const char* name;
    };
    const Item* powerups;
    int powerupCount;
    // Configuration strings.
    int csScores1, csScores2, csWarmup, csLevelStartTime, csIntermission, csPlayers;
    int persScore; // the player state's persistant slot of the player's score
};

struct ProtocolTables {
    int protocol;
    bool huffman;           // messages are Huffman-coded
    bool leadingAcknowledge; // a message opens with the reliable acknowledgement
    // A snapshot carries the reliable acknowledgement before its server time (a .dm3).
    bool snapshotAcknowledge;
    // How a player-state delta names its fields. Counted (protocol 66 on): a byte with the
    // count of table fields it covers, a bit for each of those, then one bit before the four
    // arrays' bits. Not counted (the plain formats): a bit for every field of the table, then
    // the four arrays' bits.
    bool countedDeltas;
    // How an entity delta names its fields. Not masked (protocol 66 on): a byte with the
    // count of table fields it covers, then for each a bit whether it changed and, if so, a
    // bit whether it is zero before the value. Masked (the plain formats): the mask
    // (EntityMaskIndexBits), then the value of each field it names.
    bool maskedEntityDeltas;
    // A masked table has at most 64 fields.
    const NetField* entityFields;
    int entityFieldCount;
    const NetField* playerFields;
    int playerFieldCount;
    GameNumbers numbers;
};

// The tables of a protocol (0 for a .dm3, protocols 43 and 45 alike, else the number of a
// ".dm_N" name), or null when the decoder does not support it.
const ProtocolTables* tablesFor(int protocol);

// The protocols tablesFor supports, for messages ("66, 67, 68, 71").
const char* supportedProtocols();

} // namespace demo
