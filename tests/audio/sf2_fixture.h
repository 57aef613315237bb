// Crafted SoundFont 2 files: presets, instruments and samples laid out as the format says, each
// sample followed by its 46 zero words. Written byte for byte, so a test can also damage them.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "fixtures.h"

namespace fixtures {

// Turns plain lists of presets, instruments and samples into the bytes of a SoundFont file. Zones
// name instruments and samples by their index in these lists, and nothing checks the indices, so a
// test can also ask for bad ones. build() lays out the sample data first and notes where each
// sample went, then flattens the zones into index tables, and wraps it all in RIFF lists. Each
// table ends in a terminal record, which tells a reader where the last real entry stops.
struct Sf2 {
  struct Gen {
    uint16_t id;
    uint16_t amount;
  };
  // The generators are written in the order given, which matters to a reader: a key range placed
  // after another generator does not count.
  struct Zone {
    Zone(std::initializer_list<Gen> g) : gens(g) {}
    std::vector<Gen> gens;
    std::vector<std::array<uint8_t, 10>> mods;
  };
  struct Preset {
    std::string name;
    uint16_t program = 0, bank = 0;
    std::vector<Zone> zones;
  };
  struct Instrument {
    std::string name;
    std::vector<Zone> zones;
  };
  struct Sample {
    std::string name;
    std::vector<int16_t> data;
    uint16_t type = 1;  // mono
  };
  std::vector<Preset> presets;
  std::vector<Instrument> instruments;
  std::vector<Sample> samples;

  // The low key goes in the low byte and the high key in the high byte: keys(0, 59) gives 0x3B00.
  static Gen keys(uint8_t lo, uint8_t hi) { return {43, uint16_t(lo | hi << 8)}; }
  static Gen velocities(uint8_t lo, uint8_t hi) { return {44, uint16_t(lo | hi << 8)}; }
  static Gen instrument(uint16_t i) { return {41, i}; }
  static Gen sample(uint16_t s) { return {53, s}; }
  // The cast keeps the two's complement bits, so pan(-3) is stored as 0xFFFD.
  static Gen pan(int16_t v) { return {17, uint16_t(v)}; }

  // Copies at most 19 characters, so the 20-byte field always ends in a zero and can be read as a
  // C string.
  static Bytes name20(const std::string& n) {
    Bytes b(20, 0);
    std::memcpy(b.data(), n.data(), std::min<size_t>(n.size(), 19));
    return b;
  }
  // Adds no pad byte after a body of odd length; the bodies that build() passes are all even.
  static Bytes chunk(const char* id, const Bytes& body) { return text(id) + le32(uint32_t(body.size())) + body; }
  static Bytes list(const char* type, const Bytes& body) { return chunk("LIST", text(type) + body); }

  Bytes build() const {
    Bytes smpl;
    std::vector<std::array<uint32_t, 2>> at;  // start, end in words
    for (const Sample& s : samples) {
      const uint32_t start = uint32_t(smpl.size() / 2);
      for (int16_t v : s.data) smpl = smpl + le16(uint16_t(v));
      // The end is exclusive and leaves out the zero words. A first sample of 40 words gets 0 and
      // 40, and the next one starts at 86.
      at.push_back({start, uint32_t(start + s.data.size())});
      smpl.insert(smpl.end(), 46 * 2, 0);
    }
    Bytes phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
    auto zones = [](const std::vector<Zone>& zs, Bytes& bag, Bytes& gen, Bytes& mod) {
      for (const Zone& z : zs) {
        // Written before the zone's own entries are added, so the two indices point at its first
        // generator and modulator. The zone ends where the next bag entry begins.
        bag = bag + le16(uint32_t(gen.size() / 4)) + le16(uint32_t(mod.size() / 10));
        for (const Gen& g : z.gens) gen = gen + le16(g.id) + le16(g.amount);
        for (const auto& m : z.mods) mod.insert(mod.end(), m.begin(), m.end());
      }
    };
    for (const Preset& p : presets) {
      // The bag index must be taken before zones() appends this preset's bags.
      phdr = phdr + name20(p.name) + le16(p.program) + le16(p.bank) + le16(uint32_t(pbag.size() / 4)) + le32(0) +
             le32(0) + le32(0);
      zones(p.zones, pbag, pgen, pmod);
    }
    // The terminal header's bag index marks the end of the last preset's zones.
    phdr = phdr + name20("EOP") + le16(0) + le16(0) + le16(uint32_t(pbag.size() / 4)) + le32(0) + le32(0) + le32(0);
    pbag = pbag + le16(uint32_t(pgen.size() / 4)) + le16(uint32_t(pmod.size() / 10));
    pgen = pgen + le32(0);
    pmod.insert(pmod.end(), 10, 0);
    for (const Instrument& i : instruments) {
      inst = inst + name20(i.name) + le16(uint32_t(ibag.size() / 4));
      zones(i.zones, ibag, igen, imod);
    }
    inst = inst + name20("EOI") + le16(uint32_t(ibag.size() / 4));
    ibag = ibag + le16(uint32_t(igen.size() / 4)) + le16(uint32_t(imod.size() / 10));
    igen = igen + le32(0);
    imod.insert(imod.end(), 10, 0);
    for (size_t s = 0; s < samples.size(); ++s) {
      // The loop runs from a quarter of the sample to two words before its end: 40 words at 0 loop
      // from 10 to 38. A sample of fewer than two words would put the loop's end before its start.
      const uint32_t loopStart = at[s][0] + uint32_t(samples[s].data.size() / 4);
      shdr = shdr + name20(samples[s].name) + le32(at[s][0]) + le32(at[s][1]) + le32(loopStart) + le32(at[s][1] - 2) +
             le32(22050) + Bytes{60, 0} + le16(0) + le16(samples[s].type);
    }
    shdr = shdr + name20("EOS") + Bytes(26, 0);
    const Bytes info = list("INFO", chunk("ifil", le16(2) + le16(1)) + chunk("INAM", text("test") + Bytes{0, 0}));
    const Bytes sdta = list("sdta", chunk("smpl", smpl));
    const Bytes pdta = list("pdta", chunk("phdr", phdr) + chunk("pbag", pbag) + chunk("pmod", pmod) +
                                        chunk("pgen", pgen) + chunk("inst", inst) + chunk("ibag", ibag) +
                                        chunk("imod", imod) + chunk("igen", igen) + chunk("shdr", shdr));
    const Bytes body = text("sfbk") + info + sdta + pdta;
    // The RIFF size leaves out the eight bytes of the identifier and the size itself.
    return text("RIFF") + le32(uint32_t(body.size())) + body;
  }
};

// Where a chunk's identifier first appears in a file (its header), or npos.
inline size_t chunkAt(const Bytes& file, const char* id) {
  // Adding to i, rather than subtracting from the size, keeps a file shorter than four bytes from
  // wrapping around.
  for (size_t i = 0; i + 4 <= file.size(); ++i)
    if (std::memcmp(file.data() + i, id, 4) == 0) return i;
  return std::string::npos;
}

}  // namespace fixtures
