# The clips of the extraction's benchmarks, made with ffmpeg's moving test
# picture: 1000 frames of 640 x 480 (raw BGR24, MJPEG, MPEG-4 part 2, H.264)
# and 300 of 1920 x 1080 (MJPEG, H.264), by name: their sizes, frame counts
# and encoder options. `make_clips <work dir>` makes <work dir>/<name>.avi for
# each name in the array `clips` that is not there yet. Sourced by
# extract_vs_ffmpeg.sh and gui_xvfb.sh.
declare -A clip_size=(
  [raw_480]=640x480 [mjpeg_480]=640x480 [mpeg4_480]=640x480 [h264_480]=640x480
  [mjpeg_1080]=1920x1080 [h264_1080]=1920x1080)
declare -A clip_frames=(
  [raw_480]=1000 [mjpeg_480]=1000 [mpeg4_480]=1000 [h264_480]=1000
  [mjpeg_1080]=300 [h264_1080]=300)
declare -A clip_options=(
  [raw_480]="-c:v rawvideo -pix_fmt bgr24"
  [mjpeg_480]="-c:v mjpeg -q:v 3" [mpeg4_480]="-c:v mpeg4 -q:v 4"
  [h264_480]="-c:v libx264 -pix_fmt yuv420p"
  [mjpeg_1080]="-c:v mjpeg -q:v 3" [h264_1080]="-c:v libx264 -pix_fmt yuv420p")

make_clips() {
  local clip
  for clip in "${clips[@]}"; do
    [ -f "$1/$clip.avi" ] || ffmpeg -nostdin -loglevel error -y \
      -f lavfi -i "testsrc2=size=${clip_size[$clip]}:rate=25" -frames:v "${clip_frames[$clip]}" \
      ${clip_options[$clip]} "$1/$clip.avi"
  done
}
