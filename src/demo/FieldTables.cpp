// The field tables and game numbers of each protocol the decoder reads. Facts of the game,
// written from the protocol's documentation and the engine's public source (ioquake3): the
// order in which a delta sends the fields and their widths are what the engine's
// message code sends, the event and item numbers what its game code gives them.
#include "demo/FieldTables.h"

#include <array>
#include <cstddef>

namespace demo {
namespace {

// Protocols 66, 67 and 68 (the game's point releases 1.30 to 1.32), 70 and 71 (the engine's
// open-source successor as OpenArena runs it): the same entity and player deltas.
constexpr NetField EntityFields68[] = {
    {EsPosTime, 32},         {EsPosBase0, 0},         {EsPosBase1, 0},        {EsPosDelta0, 0},
    {EsPosDelta1, 0},        {EsPosBase2, 0},         {EsAposBase1, 0},       {EsPosDelta2, 0},
    {EsAposBase0, 0},        {EsEvent, 10},           {EsAngles21, 0},        {EsType, 8},
    {EsTorsoAnim, 8},        {EsEventParm, 8},        {EsLegsAnim, 8},        {EsGroundEntityNum, GEntityNumBits},
    {EsPosType, 8},          {EsFlags, 19},           {EsOtherEntityNum, GEntityNumBits}, {EsWeapon, 8},
    {EsClientNum, 8},        {EsAngles1, 0},          {EsPosDuration, 32},    {EsAposType, 8},
    {EsOrigin0, 0},          {EsOrigin1, 0},          {EsOrigin2, 0},         {EsSolid, 24},
    {EsPowerups, 16},        {EsModelIndex, 8},       {EsOtherEntityNum2, GEntityNumBits}, {EsLoopSound, 8},
    {EsGeneric1, 8},         {EsOrigin22, 0},         {EsOrigin20, 0},        {EsOrigin21, 0},
    {EsModelIndex2, 8},      {EsAngles0, 0},          {EsTime, 32},           {EsAposTime, 32},
    {EsAposDuration, 32},    {EsAposBase2, 0},        {EsAposDelta0, 0},      {EsAposDelta1, 0},
    {EsAposDelta2, 0},       {EsTime2, 32},           {EsAngles2, 0},         {EsAngles20, 0},
    {EsAngles22, 0},         {EsConstantLight, 32},   {EsFrame, 16},
};
static_assert(sizeof EntityFields68 / sizeof EntityFields68[0] == EntityFieldCount);

constexpr NetField PlayerFields68[] = {
    {PsCommandTime, 32},     {PsOrigin0, 0},          {PsOrigin1, 0},         {PsBobCycle, 8},
    {PsVelocity0, 0},        {PsVelocity1, 0},        {PsViewAngles1, 0},     {PsViewAngles0, 0},
    {PsWeaponTime, -16},     {PsOrigin2, 0},          {PsVelocity2, 0},       {PsLegsTimer, 8},
    {PsPmTime, -16},         {PsEventSequence, 16},   {PsTorsoAnim, 8},       {PsMovementDir, 4},
    {PsEvents0, 8},          {PsLegsAnim, 8},         {PsEvents1, 8},         {PsPmFlags, 16},
    {PsGroundEntityNum, GEntityNumBits}, {PsWeaponState, 4}, {PsEFlags, 16},  {PsExternalEvent, 10},
    {PsGravity, 16},         {PsSpeed, 16},           {PsDeltaAngles1, 16},   {PsExternalEventParm, 8},
    {PsViewHeight, -8},      {PsDamageEvent, 8},      {PsDamageYaw, 8},       {PsDamagePitch, 8},
    {PsDamageCount, 8},      {PsGeneric1, 8},         {PsPmType, 8},          {PsDeltaAngles0, 16},
    {PsDeltaAngles2, 16},    {PsTorsoTimer, 12},      {PsEventParms0, 8},     {PsEventParms1, 8},
    {PsClientNum, 8},        {PsWeapon, 5},           {PsViewAngles2, 0},     {PsGrapplePoint0, 0},
    {PsGrapplePoint1, 0},    {PsGrapplePoint2, 0},    {PsJumppadEnt, GEntityNumBits}, {PsLoopSound, 16},
};
static_assert(sizeof PlayerFields68 / sizeof PlayerFields68[0] == PlayerFieldCount);

// Means of death of the game's own rules (1.30 to 1.32).
constexpr const char* MeansOfDeath68[] = {
    "unknown", "shotgun", "gauntlet", "machinegun", "grenade", "grenade splash", "rocket", "rocket splash",
    "plasma", "plasma splash", "railgun", "lightning", "bfg", "bfg splash", "water", "slime", "lava", "crush",
    "telefrag", "falling", "suicide", "target laser", "trigger hurt", "grapple",
};
// The same with the team arena's weapons before the grapple (OpenArena's rules).
constexpr const char* MeansOfDeath71[] = {
    "unknown", "shotgun", "gauntlet", "machinegun", "grenade", "grenade splash", "rocket", "rocket splash",
    "plasma", "plasma splash", "railgun", "lightning", "bfg", "bfg splash", "water", "slime", "lava", "crush",
    "telefrag", "falling", "suicide", "target laser", "trigger hurt", "nail", "chaingun", "proximity mine",
    "kamikaze", "juiced", "grapple",
};

constexpr GameNumbers::Item Powerups68[] = {
    {28, "Quad Damage"}, {29, "Battle Suit"}, {30, "Speed"}, {31, "Invisibility"}, {32, "Regeneration"},
    {33, "Flight"},
};

constexpr GameNumbers Numbers68 = {
    13, 1, 19, 60, MeansOfDeath68, int(sizeof MeansOfDeath68 / sizeof MeansOfDeath68[0]), 20,
    Powerups68, int(sizeof Powerups68 / sizeof Powerups68[0]),
    6, 7, 5, 21, 22, 544, 0,
};
constexpr GameNumbers Numbers71 = {
    13, 1, 19, 60, MeansOfDeath71, int(sizeof MeansOfDeath71 / sizeof MeansOfDeath71[0]), 20,
    Powerups68, int(sizeof Powerups68 / sizeof Powerups68[0]),
    6, 7, 5, 21, 22, 544, 0,
};

// The plain formats: .dm_48 (protocol 48, the game's release 1.27) and .dm3 (protocols 43
// and 45, releases 1.09 to 1.17). No Huffman coding, and a player-state delta carries a bit
// for every field of its table (no field count). The tables were established from the
// recordings themselves (DESIGN.md, "Plain formats"): the fields run in the order of the
// game's player state, except that the torso timer comes before the legs animation and the
// grapple point last; the widths are those of the later protocols except, in a .dm3, the
// external event (8 bits). A .dm3 player state has no generic1, loop sound or jump pad
// fields. Fields the recordings never send (torso timer, grapple point, generic1, loop sound,
// jump pad) keep the later protocols' widths unverified.
constexpr NetField PlayerFields48[] = {
    {PsCommandTime, 32},     {PsPmType, 8},           {PsBobCycle, 8},        {PsPmFlags, 16},
    {PsPmTime, -16},         {PsOrigin0, 0},          {PsOrigin1, 0},         {PsOrigin2, 0},
    {PsVelocity0, 0},        {PsVelocity1, 0},        {PsVelocity2, 0},       {PsWeaponTime, -16},
    {PsGravity, 16},         {PsSpeed, 16},           {PsDeltaAngles0, 16},   {PsDeltaAngles1, 16},
    {PsDeltaAngles2, 16},    {PsGroundEntityNum, GEntityNumBits}, {PsLegsTimer, 8}, {PsTorsoTimer, 12},
    {PsLegsAnim, 8},         {PsTorsoAnim, 8},        {PsMovementDir, 4},     {PsEFlags, 16},
    {PsEventSequence, 16},   {PsEvents0, 8},          {PsEvents1, 8},         {PsEventParms0, 8},
    {PsEventParms1, 8},      {PsExternalEvent, 10},   {PsExternalEventParm, 8}, {PsClientNum, 8},
    {PsWeapon, 5},           {PsWeaponState, 4},      {PsViewAngles0, 0},     {PsViewAngles1, 0},
    {PsViewAngles2, 0},      {PsViewHeight, -8},      {PsDamageEvent, 8},     {PsDamageYaw, 8},
    {PsDamagePitch, 8},      {PsDamageCount, 8},      {PsGeneric1, 8},        {PsLoopSound, 16},
    {PsJumppadEnt, GEntityNumBits}, {PsGrapplePoint0, 0}, {PsGrapplePoint1, 0}, {PsGrapplePoint2, 0},
};
static_assert(sizeof PlayerFields48 / sizeof PlayerFields48[0] == PlayerFieldCount);

// The .dm3 player state: the .dm_48 one without the fields of the later release, its
// external event 8 bits wide.
constexpr int PlayerCountDm3 = PlayerFieldCount - 3;
constexpr std::array<NetField, PlayerCountDm3> PlayerFieldsDm3 = [] {
    std::array<NetField, PlayerCountDm3> out{};
    std::size_t n = 0;
    for (const NetField& f : PlayerFields48) {
        if (f.slot == PsGeneric1 || f.slot == PsLoopSound || f.slot == PsJumppadEnt)
            continue;
        out[n++] = f.slot == PsExternalEvent ? NetField{f.slot, 8} : f;
    }
    return out;
}();

// What the plain formats' game code numbers its events, means of death and items is not
// established: no number matches, so no event is read from them (-1 never matches an event,
// no entity type is above the base).
constexpr GameNumbers NumbersUnknownEvents(int levelStartTime, int intermission)
{
    return GameNumbers{1 << 30, -1, -1, -1, nullptr, 0, -1, nullptr, 0,
                       6, 7, 5, levelStartTime, intermission, 544, 0};
}
constexpr GameNumbers Numbers48 = NumbersUnknownEvents(21, 22);
constexpr GameNumbers NumbersDm3 = NumbersUnknownEvents(13, 14);

constexpr int FieldCount68 = int(sizeof EntityFields68 / sizeof EntityFields68[0]);
constexpr int PlayerCount68 = int(sizeof PlayerFields68 / sizeof PlayerFields68[0]);

constexpr ProtocolTables Tables[] = {
    {0, false, false, true, false, nullptr, 0, PlayerFieldsDm3.data(), PlayerCountDm3, NumbersDm3},
    {48, false, true, false, false, nullptr, 0, PlayerFields48, PlayerCount68, Numbers48},
    {66, true, true, false, true, EntityFields68, FieldCount68, PlayerFields68, PlayerCount68, Numbers68},
    {67, true, true, false, true, EntityFields68, FieldCount68, PlayerFields68, PlayerCount68, Numbers68},
    {68, true, true, false, true, EntityFields68, FieldCount68, PlayerFields68, PlayerCount68, Numbers68},
    {70, true, true, false, true, EntityFields68, FieldCount68, PlayerFields68, PlayerCount68, Numbers71},
    {71, true, true, false, true, EntityFields68, FieldCount68, PlayerFields68, PlayerCount68, Numbers71},
};

} // namespace

const ProtocolTables* tablesFor(int protocol)
{
    for (const ProtocolTables& t : Tables)
        if (t.protocol == protocol)
            return &t;
    return nullptr;
}

const char* supportedProtocols()
{
    return ".dm3, .dm_48, .dm_66, .dm_67, .dm_68, .dm_70, .dm_71";
}

} // namespace demo
