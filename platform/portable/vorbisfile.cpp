// libvorbisfile for a build without it (another processor's replay, which plays no music): no
// stream is ever Ogg Vorbis, so every recording is refused and nothing is decoded.
#include <vorbis/vorbisfile.h>

extern "C" {

int ov_open_callbacks(void* /*datasource*/, OggVorbis_File* /*vf*/, const char* /*initial*/, long /*ibytes*/,
                      ov_callbacks /*callbacks*/) {
  return OV_ENOTVORBIS;
}
int ov_clear(OggVorbis_File* /*vf*/) { return 0; }
long ov_streams(OggVorbis_File* /*vf*/) { return 0; }
ogg_int64_t ov_pcm_total(OggVorbis_File* /*vf*/, int /*i*/) { return OV_EINVAL; }
int ov_pcm_seek(OggVorbis_File* /*vf*/, ogg_int64_t /*pos*/) { return OV_EINVAL; }
vorbis_info* ov_info(OggVorbis_File* /*vf*/, int /*link*/) { return nullptr; }
vorbis_comment* ov_comment(OggVorbis_File* /*vf*/, int /*link*/) { return nullptr; }
long ov_read_float(OggVorbis_File* /*vf*/, float*** /*pcm_channels*/, int /*samples*/, int* /*bitstream*/) {
  return OV_EINVAL;
}
char* vorbis_comment_query(vorbis_comment* /*vc*/, const char* /*tag*/, int /*count*/) { return nullptr; }

}  // extern "C"
