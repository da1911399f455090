#!/usr/bin/env bash
# The quality of c64anim convert's colours beside ffmpeg's paletteuse, on the
# same frames, and their flicker.
#
# Frames: the sample photographs of Debian's python3-skimage package
# (astronaut, chelsea, coffee, motorcycle_left, rocket; fetched with apt-get
# download and unpacked with dpkg -x, nothing installed), each made into three
# clips of 50 frames with ffmpeg's zoompan at the picture's own size (a slow
# zoom, a pan, a still), and ffmpeg's testsrc2 (854 x 480, moving) and
# smptehdbars (1920 x 1080, still), all MJPEG in AVI.
#
# Each clip is scaled once onto the 80 x 50 cells as convert --fit scales it
# (colourquality scale: area averages in linear light): the reference. Every
# method converts those frames:
#   ours        c64anim convert CLIP --fit [--colours ...] [--dither ...]
#   paletteuse  ffmpeg -i REF -i PALETTE -lavfi "[0][1]paletteuse=dither=MODE"
#               with the 16 colours of the player's palette as a 16 x 16
#               image, every MODE of this ffmpeg (bayer at each bayer_scale)
# and colourquality measure gives: the mean CIEDE2000 difference between the
# result in the player's colours and the reference, both in linear light
# blurred by a Gaussian of sigma = 1 cell, over every cell of every frame; and
# the flicker, the share of cells changing from a frame to the next, on the
# stills (which must be 0) and on the pans.
#
#   bench/colours_vs_paletteuse.sh [build dir (build/release)] [work dir (/dev/shm/colour-bench)]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
work=${2:-/dev/shm/colour-bench}
c64anim="$build/cli/c64anim"
quality="$build/bench/colourquality"
for program in "$c64anim" "$quality"; do
  [ -x "$program" ] || { echo "no $program: build first" >&2; exit 1; }
done
mkdir -p "$work/clips" "$work/frames"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# The photographs, from the package (version and paths as in Debian 12).
pictures=(astronaut.png chelsea.png coffee.png motorcycle_left.png rocket.jpg)
data="$work/skimage/usr/lib/python3/dist-packages/skimage/data"
if [ ! -f "$data/rocket.jpg" ]; then
  (cd "$work" && rm -f python3-skimage_*.deb && apt-get download python3-skimage >/dev/null 2>&1 \
    && dpkg -x python3-skimage_*.deb skimage)
fi
echo "pictures: $(cd "$work" && ls python3-skimage_*.deb)"

# The clips: 50 frames at 25 a second. zoompan places its window on whole
# pixels, so the picture is first enlarged 4 x, which makes the steps of the
# zoom and the pan a quarter as coarse.
frames=50
clips=()
for picture in "${pictures[@]}"; do
  name=${picture%.*}
  size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=s=x:p=0 "$data/$picture")
  declare -A motion=(
    [zoom]="z='1+0.3*on/$((frames - 1))':x='iw/2-iw/zoom/2':y='ih/2-ih/zoom/2'"
    [pan]="z=1.25:x='(iw-iw/zoom)*on/$((frames - 1))':y='(ih-ih/zoom)/2'"
    [still]="z=1"
  )
  for kind in zoom pan still; do
    clip="$work/clips/$name-$kind.avi"
    [ -f "$clip" ] || ff -i "$data/$picture" \
      -vf "scale=4*iw:4*ih:flags=lanczos,zoompan=${motion[$kind]}:d=$frames:s=$size:fps=25" \
      -frames:v $frames -c:v mjpeg -q:v 2 -pix_fmt yuvj444p "$clip"
    clips+=("$name-$kind")
  done
done
[ -f "$work/clips/testsrc2.avi" ] || ff -f lavfi -i testsrc2=size=854x480:rate=25 \
  -frames:v $frames -c:v mjpeg -q:v 2 -pix_fmt yuvj444p "$work/clips/testsrc2.avi"
[ -f "$work/clips/smptehdbars-still.avi" ] || ff -f lavfi -i smptehdbars=size=1920x1080:rate=25 \
  -frames:v $frames -c:v mjpeg -q:v 2 -pix_fmt yuvj444p "$work/clips/smptehdbars-still.avi"
clips+=(testsrc2 smptehdbars-still)

"$quality" palette "$work/palette.rgb"
for clip in "${clips[@]}"; do
  [ -f "$work/frames/$clip.rgb" ] || "$quality" scale "$work/clips/$clip.avi" "$work/frames/$clip.rgb" fit
done

# The methods: a name and how it converts clip $1 (reference $2) into $3.
methods=()
declare -A how=()
method() { methods+=("$1"); how[$1]=$2; }
ours() {  # ours CLIP REF OUT [options...]
  local clip=$1 out=$3
  shift 3
  "$c64anim" convert "$work/clips/$clip.avi" -o "$out.ani" -q --fit "$@"
  "$quality" ani "$out.ani" "$out"
}
paletteuse() {  # paletteuse CLIP REF OUT OPTIONS
  ff -f rawvideo -pix_fmt rgb24 -s 80x50 -i "$2" -f rawvideo -pix_fmt rgb24 -s 16x16 \
    -i "$work/palette.rgb" -lavfi "[0][1]paletteuse=$4" -f rawvideo -pix_fmt rgb24 "$3"
}
method "paletteuse none" "paletteuse \$1 \$2 \$3 dither=none"
method "ours luma (today's colours)" "ours \$1 \$2 \$3"
method "ours nearest" "ours \$1 \$2 \$3 --colours nearest"
method "ours nearest, ordered" "ours \$1 \$2 \$3 --dither ordered"
method "ours nearest, diffusion" "ours \$1 \$2 \$3 --dither diffusion"
for scale in 0 1 2 3 4 5; do
  method "paletteuse bayer, bayer_scale $scale" "paletteuse \$1 \$2 \$3 dither=bayer:bayer_scale=$scale"
done
for mode in heckbert floyd_steinberg sierra2 sierra2_4a; do
  method "paletteuse $mode" "paletteuse \$1 \$2 \$3 dither=$mode"
done
# COLOUR_TRY="label|colourquality try arguments" adds kernels of the colour
# core run on the reference frames (for choosing their settings).
if [ -n "${COLOUR_TRY:-}" ]; then
  while IFS='|' read -r label arguments; do
    [ -n "$label" ] && method "try $label" "\"$quality\" try \$2 \$3 $arguments >/dev/null"
  done <<<"$COLOUR_TRY"
fi

# One row a method: the mean difference over all clips' frames, the largest
# flicker of the stills, the mean flicker of the pans and its ratio to
# paletteuse without dithering, and the pans' flicker clip by clip.
printf '| method | mean CIEDE2000 | still flicker (largest) | pan flicker (mean) | pans / paletteuse none | pan flicker by picture |\n|---|---|---|---|---|---|\n'
basePan=
for m in "${methods[@]}"; do
  total=0 count=0 stillMax=0 panSum=0 pans=0 panList=
  for clip in "${clips[@]}"; do
    out="$work/out.rgb"
    rm -f "$out" "$out.ani"
    set -- "$clip" "$work/frames/$clip.rgb" "$out"
    eval "${how[$m]}"
    read -r _ difference _ flicker _ n < <("$quality" measure "$work/frames/$clip.rgb" "$out")
    total=$(echo "$total + $difference * $n" | bc -l)
    count=$((count + n))
    case $clip in
      *-still) stillMax=$(echo "if ($flicker > $stillMax) $flicker else $stillMax" | bc -l) ;;
      *-pan) panSum=$(echo "$panSum + $flicker" | bc -l); pans=$((pans + 1))
             panList="$panList $(printf '%.3f' "$flicker")" ;;
    esac
  done
  pan=$(echo "$panSum / $pans" | bc -l)
  [ "$m" = "paletteuse none" ] && basePan=$pan
  ratio=-
  [ -n "$basePan" ] && ratio=$(printf '%.2f' "$(echo "$pan / $basePan" | bc -l)")
  printf '| %s | %.2f | %.4f | %.3f | %s |%s |\n' "$m" "$(echo "$total / $count" | bc -l)" \
    "$stillMax" "$pan" "$ratio" "$panList"
done
