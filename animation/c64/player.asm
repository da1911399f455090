; The C64 player of an animation: 80 x 50 cells of 4 x 4 pixels, each in any of
; the 16 colours, full screen, looping, at the animation's rate on a PAL machine.
;
; Assembled twice by 64tass: CART=false gives the program file (a BASIC line at $0801
; that starts it), CART=true the code of an EasyFlash cartridge, copied to $0800 by
; the boot code at the end of bank 0 and reading its frames from the banks. The
; exporter appends the animation's data to the program (or puts it into the
; banks after the code) and changes none of these bytes.
;
; The picture: a hires bitmap whose every byte is $F0, so in each 8 x 8 cell of
; the bitmap the left four pixels take the high nibble of the cell's video
; matrix byte and the right four the low nibble: one byte is two cells of the
; animation. A character row is eight raster lines, and the animation has two
; cell rows in it. The first four lines show the video matrix of the even rows,
; fetched by the row's own bad line; at line 4 of the row the NMI switches
; $D018 to the matrix of the odd rows and sets YSCROLL to that line, which makes
; the VIC-II fetch the matrix again: a bad line forced into the middle of the
; row. The VIC-II cannot fetch the first three columns of a forced bad line
; (it reads $FF there while the processor still has the bus), so the first
; 24 pixels of every odd cell row show light grey: cells 0-5 of rows 1, 3, ... 49.
;
; Memory (both targets):
;
;   $0002-$001F  zero page: the state below
;   $0318        the KERNAL's NMI vector, pointed at nmi
;   $0801-       the program file: a BASIC line, the code, then the data (CART=false)
;   $0800-       the code, copied from bank 0 (CART=true)
;   data_start   the data: the rate (2 bytes), then the frame stream (CART=false)
;   ... $BFFF    the end of the data (CART=false)
;   $8000-$BFFF  the cartridge's bank of the stream (CART=true, 16K mode)
;   $C000-$C7FF  buffer 0: video matrix of the even rows at $C000, odd rows $C400
;   $C800-$CFFF  buffer 1: $C800 and $CC00
;   $E000-$FF3F  the bitmap, every byte $F0 (RAM under the KERNAL)
;
; The frame stream. Each buffer holds one frame as the animation file does:
; 2048 bytes, the even rows at offset 0, the odd rows at 1024. Frame n is
; stored as the bytes that differ from frame n - 2 (the frame the buffer it is
; decoded into already holds), a sequence of codes, each with its bytes:
;
;   $00          end of the frame
;   $01-$7F      n = code: the next n bytes are the next n bytes of the frame
;   $80-$BF      n = code - $7F: skip n bytes (they stay as they are)
;   $C0-$FD      n = code - $BE: the next byte, n times
;   $FE          go on at $8000 of the next bank (CART=true only)
;   $FF          end of the stream: go on from the first frame
;
; It starts with two frames decoded before anything is shown, so that the
; buffers hold the last two frames: the last one into buffer 1, which is then
; copied into buffer 0, and the one before it into buffer 0. Frames 0, 1 ...
; follow, frame 0 into buffer 0, and the loop goes round from the last frame to
; frame 0 with the same rule (frame 0 differs from frame N - 2, frame 1 from
; N - 1).

        .include "c64.inc"

        .weak
CART    = false
DEBUG_JITTER = false
        .endweak

; Timing. A PAL line is 63 cycles, 312 lines a field: 19656 cycles, 39 character
; rows of 504 cycles. CIA 2's timer B runs with a period of one character row,
; so it stays in step with the raster for ever; its NMI comes at the same cycle
; of the fourth line of every character row.
CYCLES_LINE     = 63
LINES_FIELD     = 312
ROW_CYCLES      = 8 * CYCLES_LINE
ROWS_FIELD      = LINES_FIELD * CYCLES_LINE / ROW_CYCLES
        .cerror ROWS_FIELD * ROW_CYCLES != LINES_FIELD * CYCLES_LINE, "rows do not fill a field"
FIRST_LINE      = $33           ; the first line of the display window (YSCROLL 3)
CTRL_SHOW       = $3b           ; bitmap, display on, 25 rows, YSCROLL 3
CTRL_FORCE      = $3f           ; the same with YSCROLL 7: a bad line on lines 7 mod 8
CTRL_DARK       = $2b           ; display off: the border's colour only
CTRL_DARK_FORCE = $2f
CTRL2_HIRES     = $08           ; 40 columns, no multicolour, XSCROLL 0
SHOW_ROWS       = 25
FIELD_ROW       = SHOW_ROWS     ; the first NMI below the picture does the field's work
; After the NMI of the row below it, the timer waits for row 0 of the next field.
SKIPPED_CYCLES  = (ROWS_FIELD - FIELD_ROW - 1) * ROW_CYCLES
SYNC_LINE       = 100           ; a line of the display window, 4 mod 8
SYNC_ROW        = (SYNC_LINE - FIRST_LINE) / 8 + 1
; Tuned in the cycle-exact emulator. NMI_K makes the slide's entry 3 more than
; the NMI's lateness (0-8 cycles; 3-8 were seen), well inside its 16. SYNC_WAIT
; puts the write of CTRL_FORCE on cycle 14 (see nmi): with 75 every row showed
; the first one (cycle 13: the row counter reset), with 77 a fourth column went
; unfetched (cycle 15).
NMI_K           = 0
SYNC_WAIT       = 76

; The animation's rate: per field the accumulator grows by the frames per
; second times 100, and a frame is due when it reaches 50 fields times 100.
RATE_DUE        = 5000

; Memory
MATRIX_SIZE     = $0400
BUFFER_SIZE     = 2 * MATRIX_SIZE
BUFFER0         = $c000
BUFFER1         = BUFFER0 + BUFFER_SIZE
BITMAP          = $e000
BITMAP_SIZE     = 8000
BITMAP_BYTE     = $f0
VIC_BANK3       = %00           ; CIA 2 port A bits 1-0 for the VIC-II at $C000-$FFFF
MEMPTR_BUFFER0  = ((BUFFER0 & $3fff) / MATRIX_SIZE) << 4 | ((BITMAP & $3fff) / $2000) << 3
MEMPTR_ODD      = 1 << 4        ; the odd rows' matrix is the next kilobyte
MEMPTR_BUFFER1  = MEMPTR_BUFFER0 + (2 << 4)
CART_WINDOW     = $8000         ; a bank: ROML $8000-$9FFF, ROMH $A000-$BFFF
CART_WINDOW_END = $c000
CODE_RAM        = $0800         ; where the cartridge's code runs
BOOT_ROM        = $bf00         ; bank 0's last page: the boot code, $FF00 in Ultimax mode
STACK_CODE      = $0100         ; the boot code's part in RAM, below the stack

        .cerror (BUFFER0 & $c000) != (BITMAP & $c000), "the buffers and the bitmap in two VIC-II banks"
        .cerror BITMAP + BITMAP_SIZE > $10000, "the bitmap runs past $FFFF"

delay   .macro cycles           ; waits exactly `cycles` (2 or more) cycles
        .if (\cycles & 1) != 0
        bit $ea                 ; 3
        .rept (\cycles - 3) / 2
        nop                     ; 2
        .endrept
        .else
        .rept \cycles / 2
        nop
        .endrept
        .endif
        .endmacro

; Stream codes
OP_END          = $00
OP_SKIP         = $80
OP_FILL         = $c0
OP_BANK         = $fe
OP_LOOP         = $ff
MAX_COPY        = OP_SKIP - 1    ; bytes of a copy code
MAX_FILL        = OP_BANK - 1 - (OP_FILL - 2) ; bytes of a fill code

; Zero page
        * = $02
        .dsection zp
        .cerror * > $20, "the zero page state runs past $1F"

        .section zp
src     .word ?                 ; the next byte of the stream
dst     .word ?                 ; one before the next byte of the buffer
fill_n  .byte ?
row     .byte ?                 ; the character row of the next NMI: 0-26, none in the border below
shown   .byte ?                 ; the buffer on the screen, 0 or 1
ready   .byte ?                 ; 1: the other buffer holds the next frame
go      .byte ?                 ; 1: the first frame is decoded; 2: it is shown
acc     .word ?                 ; the rate's accumulator
step    .word ?                 ; frames per second times 100
vm_even .byte ?             ; $D018 for the shown buffer's two matrices
vm_odd .byte ?
d011_show .byte ?               ; $D011 for the even and the odd rows
d011_force .byte ?
loop_src .word ?                ; where frame 0 starts in the stream
        .if CART
bank    .byte ?
loop_bank .byte ?
        .endif
        .send zp

        .if CART
        * = CART_WINDOW         ; bank 0 of the cartridge: the code, copied to CODE_RAM
code_run = CODE_RAM
        .else
        * = $0801
        .word (+), 2026
        .null $9e, format("%d", start)
+       .word 0
code_run = *
        .endif
        .logical code_run
code_start

start   sei
        cld
        ldx #$ff
        txs
        lda #$2f
        sta CPU_DDR
        .if CART
        lda #PORT_CARTRIDGE
        .else
        lda #PORT_KERNAL_IO
        .endif
        sta CPU_PORT
        lda #ICR_CLEAR_ALL      ; no interrupts from the CIAs or the VIC-II
        sta CIA1_ICR
        sta CIA2_ICR
        lda CIA1_ICR
        lda CIA2_ICR
        lda #0
        sta CIA1_CRA
        sta CIA1_CRB
        sta CIA2_CRA
        sta CIA2_CRB
        sta VIC_IRQ_MASK
        sta VIC_SPRITES
        sta VIC_BORDER
        lda #$ff
        sta VIC_IRQ
        lda #<nmi
        sta NMI_VECTOR
        lda #>nmi
        sta NMI_VECTOR+1
        lda CIA2_DDRA
        ora #%00000011
        sta CIA2_DDRA
        lda CIA2_PRA
        and #%11111100
        ora #VIC_BANK3
        sta CIA2_PRA
        lda #CTRL2_HIRES
        sta VIC_CTRL2
        lda #MEMPTR_BUFFER0
        sta VIC_MEMPTR
        sta vm_even
        ora #MEMPTR_ODD
        sta vm_odd
        lda #CTRL_SHOW
        sta VIC_CTRL1
        lda #CTRL_DARK
        sta d011_show
        lda #CTRL_DARK_FORCE
        sta d011_force

        ; The bitmap, and both buffers black
        ldx #0
        lda #BITMAP_BYTE
fill_bitmap
        .for page := 0, page < (BITMAP_SIZE + 255) / 256, page += 1
        sta BITMAP + page * 256,x
        .next
        inx
        bne fill_bitmap
        txa
clear_buffers
        .for page := 0, page < 2 * BUFFER_SIZE / 256, page += 1
        sta BUFFER0 + page * 256,x
        .next
        inx
        bne clear_buffers

        jsr sync

        ; The data: the rate, then the stream
        .if CART
        lda #0
        sta bank
        sta EF_BANK
        lda #<cart_data
        sta src
        lda #>cart_data
        sta src+1
        .else
        lda #<data_start
        sta src
        lda #>data_start
        sta src+1
        .endif
        ldy #0
        lda (src),y
        sta step
        iny
        lda (src),y
        sta step+1
        lda src                 ; past the rate
        clc
        adc #2
        sta src
        bcc +
        inc src+1
+

        ; The last frame into buffer 1, copied into buffer 0; the one before it
        ; into buffer 0; then frame 0 into buffer 0.
        lda #1
        jsr decode
        ldx #0
copy_buffer
        .for page := 0, page < BUFFER_SIZE / 256, page += 1
        lda BUFFER1 + page * 256,x
        sta BUFFER0 + page * 256,x
        .next
        inx
        bne copy_buffer
        lda #0
        jsr decode
        lda src
        sta loop_src
        lda src+1
        sta loop_src+1
        .if CART
        lda bank
        sta loop_bank
        .endif
        lda #0
        jsr decode
        lda #0
        sta shown
        sta ready
        sta acc
        sta acc+1
        lda #1
        sta go                  ; shown from the next field on

main    lda ready
        bne main
        lda shown
        eor #1
        jsr decode
        lda #1
        sta ready
        jmp main

; Starts timer B of CIA 2 in step with the raster. The write to VIC_CTRL1 forces
; a bad line on SYNC_LINE, whatever the cycle of the line it lands on (before
; cycle 52): the processor stops at its next read and goes on at cycle 55, the
; same cycle every time.
sync    lda #<(ROW_CYCLES - 1)
        sta CIA2_TB_LO
        lda #>(ROW_CYCLES - 1)
        sta CIA2_TB_HI
-       lda VIC_RASTER          ; a line above the window: DEN was set on line $30
        bne -
-       lda VIC_RASTER
        cmp #FIRST_LINE
        bne -
        lda #SYNC_LINE
-       cmp VIC_RASTER
        bne -                   ; SYNC_LINE, cycle 0-10
        lda #CTRL_SHOW & $f8 | (SYNC_LINE & 7)
        sta VIC_CTRL1           ; cycle 6-16: a bad line
        #delay SYNC_WAIT        ; from cycle 55
        lda #CR_START_LOAD
        sta CIA2_CRB            ; the timer's first NMI comes on row SYNC_ROW
        lda #CTRL_DARK
        sta VIC_CTRL1
        lda #SYNC_ROW
        sta row
        lda CIA2_ICR
        lda #ICR_SET_TB
        sta CIA2_ICR
        rts

; The NMI of character row `row`, in its fourth line (cycle 0 is the timer's
; underflow). It comes after the processor finishes its instruction, 0-8 cycles
; late; the timer's value tells how late, and the slide waits that much less.
; From there on every cycle is counted, so that the write of d011_force lands
; on cycle 14 of line 4 of the row: early enough for the VIC-II to fetch all
; but three columns, and after cycle 14's check of the bad line, so that the
; row counter is not reset and the row's bitmap lines go on.
nmi     pha                     ; 3
        lda #NMI_K              ; 2
        sec                     ; 2
        sbc CIA2_TB_LO          ; 4  the timer's value, read in the last cycle
        and #$0f                ; 2
        .if DEBUG_JITTER
        sta VIC_BORDER
        .endif
        sta slide+1             ; 4
slide   bpl *+2                 ; 3  to slide_in + the delay (0-15)
slide_in .fill 15, $c9          ; 18 - delay: cmp #$c9 ... cmp $ea
        .byte $c5, $ea
        .cerror (slide + 2) >> 8 != (* - 1) >> 8, "the slide crosses a page"
        lda vm_odd          ; 3
        sta VIC_MEMPTR          ; 4  the odd rows' matrix for the bad line below
        lda d011_force          ; 3
        sta VIC_CTRL1           ; 4  cycle 14 of line 4: the forced bad line
        lda vm_even         ; 3  (after cycle 54, when the VIC-II lets go)
        sta VIC_MEMPTR          ; 4  the even rows' matrix for the next row
        lda d011_show           ; 3
        sta VIC_CTRL1           ; 4  YSCROLL 3: the next row's own bad line
        lda CIA2_ICR            ; 4  lets the timer's next NMI through
        inc row
        lda row
        cmp #FIELD_ROW + 2
        beq border_end
        cmp #FIELD_ROW + 1
        bne nmi_end

        ; Below the picture, once a field: the timer skips the rows of the
        ; border (their NMIs would do nothing); its next period ends on row 0.
        lda #<(SKIPPED_CYCLES - 1)
        sta CIA2_TB_LO
        lda #>(SKIPPED_CYCLES - 1)
        sta CIA2_TB_HI

        ; Below the picture, once a field: the rate's accumulator, and the
        ; other buffer shown when its frame is due and decoded.
        lda go
        beq nmi_end
        cmp #1
        bne +
        lda #CTRL_SHOW
        sta d011_show
        lda #CTRL_FORCE
        sta d011_force
        lda #2
        sta go
        bne nmi_end
+       clc
        lda acc
        adc step
        sta acc
        lda acc+1
        adc step+1
        sta acc+1
        lda acc
        cmp #<RATE_DUE
        lda acc+1
        sbc #>RATE_DUE
        bcc nmi_end             ; not due
        lda ready
        beq late
        lda acc                 ; carry set
        sbc #<RATE_DUE
        sta acc
        lda acc+1
        sbc #>RATE_DUE
        sta acc+1
        lda shown
        eor #1
        sta shown
        asl a
        asl a
        asl a
        asl a
        asl a
        ora #MEMPTR_BUFFER0
        sta vm_even
        ora #MEMPTR_ODD
        sta vm_odd
        lda #0
        sta ready
        beq nmi_end
late    lda #<RATE_DUE          ; shown at the first field it is ready in
        sta acc
        lda #>RATE_DUE
        sta acc+1
nmi_end pla
        rti

border_end                      ; the row after: back to a row a period, from row 0
        lda #<(ROW_CYCLES - 1)
        sta CIA2_TB_LO
        lda #>(ROW_CYCLES - 1)
        sta CIA2_TB_HI
        lda #0
        sta row
        pla
        rti
        .cerror MEMPTR_BUFFER1 != MEMPTR_BUFFER0 | (1 << 5), "shown << 5 does not pick the buffer"

; Decodes the stream's next frame into buffer A (0 or 1). The cycles of each
; code, counted on the longest way (a page crossed, every carry), are those
; animation/c64program.cpp adds up for a frame's decoding time.
decode  asl a                   ; 2
        asl a                   ; 2
        asl a                   ; 2
        adc #>(BUFFER0 - 1)     ; 2  carry clear: A was 0 or 1
        sta dst+1               ; 3
        lda #<(BUFFER0 - 1)     ; 2
        sta dst                 ; 3
        .cerror (BUFFER0 & $ff) != 0, "the buffers do not start on a page"
        jmp next                ; 3

special bne loop                ; $FF
        .if CART
        inc bank                ; $FE
        lda bank
        sta EF_BANK
        lda #<CART_WINDOW
        sta src
        lda #>CART_WINDOW
        sta src+1
        jmp next
        .endif
loop    lda loop_src
        sta src
        lda loop_src+1
        sta src+1
        .if CART
        lda loop_bank
        sta bank
        sta EF_BANK
        .endif
        jmp next

; Fill: n = code - $BE copies of the next byte, 8 cycles each.
fill    cmp #OP_BANK            ; 2
        bcs special             ; 2
        sbc #OP_FILL - 3        ; 2  carry clear: n
        tax                     ; 2
        lda fill_lo,x           ; 4
        sta fill_jump+1         ; 4
        lda fill_hi,x           ; 4
        sta fill_jump+2         ; 4
        iny                     ; 2
        lda (src),y             ; 6
fill_jump jmp fill_end          ; 3  into the stores: the last n of them
        .rept MAX_FILL
        sta (dst),y             ; 6
        iny                     ; 2
        .endrept
fill_end
        txa                     ; 2  dst += n
        clc                     ; 2
        adc dst                 ; 3
        sta dst                 ; 3
        bcc +                   ; 2
        inc dst+1               ; 5
+       lda src                 ; 3  src += 2
        clc                     ; 2
        adc #2                  ; 2
        sta src                 ; 3
        bcc +                   ; 2
        inc src+1               ; 5
+       jmp next                ; 3

; Copy: the next n = code bytes, 13 cycles each.
        .rept MAX_COPY
        lda (src),y             ; 6
        sta (dst),y             ; 6  (one cycle less without a page crossed)
        iny                     ; 2
        .endrept
copy_end
        txa                     ; 2  dst += n
        clc                     ; 2
        adc dst                 ; 3
        sta dst                 ; 3
        bcc +                   ; 2
        inc dst+1               ; 5
+       tya                     ; 2  src += n + 1
        clc                     ; 2
        adc src                 ; 3
        sta src                 ; 3
        bcc next                ; 2
        inc src+1               ; 5
        ; falls through

; The next code.
next    ldy #0                  ; 2
        lda (src),y             ; 6
        bmi skip_fill           ; 3
        beq frame_end           ; 2
        tax                     ; 2  copy
        lda copy_lo,x           ; 4
        sta copy_jump+1         ; 4
        lda copy_hi,x           ; 4
        sta copy_jump+2         ; 4
        iny                     ; 2
copy_jump jmp copy_end          ; 3  into the copies: the last n of them

frame_end                       ; src += 1
        inc src                 ; 5
        bne +                   ; 2
        inc src+1               ; 5
+       rts                     ; 6

; Skip: n = code - $7F bytes.
skip_fill
        cmp #OP_FILL            ; 2
        bcc +                   ; 2
        jmp fill                ; 3
+       sbc #OP_SKIP - 2        ; 2  carry clear: n
        clc                     ; 2
        adc dst                 ; 3
        sta dst                 ; 3
        bcc +                   ; 2
        inc dst+1               ; 5
+       inc src                 ; 5
        bne next                ; 2
        inc src+1               ; 5
        jmp next                ; 3

; Where the copies of n bytes and the stores of n bytes start.
copy_lo .for n := 0, n < 128, n += 1
        .byte <(copy_end - 5 * n)
        .next
copy_hi .for n := 0, n < 128, n += 1
        .byte >(copy_end - 5 * n)
        .next
fill_lo .for n := 0, n <= MAX_FILL, n += 1
        .byte <(fill_end - 3 * n)
        .next
fill_hi .for n := 0, n <= MAX_FILL, n += 1
        .byte >(fill_end - 3 * n)
        .next

code_end
        .endlogical
        .if CART
cart_data = CART_WINDOW + (code_end - code_start)
        .cerror code_end > CART_WINDOW, "the code reaches the cartridge's window"

; The cartridge starts in Ultimax mode, ROMH at $E000, RAM only at $0000-$0FFF:
; the reset vector is the last bytes of bank 0's ROMH. Its code goes on in the
; stack page, since the switch to 16K mode puts the KERNAL where this ROM was,
; copies the player to CODE_RAM and starts it.
        * = BOOT_ROM
        .logical BOOT_ROM - CART_WINDOW + $c000
boot    sei
        cld
        ldx #$ff
        txs
        ldx #trampoline_end - trampoline - 1
-       lda trampoline,x
        sta STACK_CODE,x
        dex
        bpl -
        jmp STACK_CODE
boot_rti rti
trampoline
        .logical STACK_CODE
        lda #EF_16K
        sta EF_CONTROL
        lda #0
        sta EF_BANK
        tax
copy_code
        .for page := 0, page < (code_end - code_start + 255) / 256, page += 1
        lda CART_WINDOW + page * 256,x
        sta CODE_RAM + page * 256,x
        .next
        inx
        bne copy_code
        jmp start
        .endlogical
trampoline_end
        .cerror trampoline_end - trampoline > $80, "the boot code reaches the stack"
        .cerror * > $fffa, "the boot code reaches the vectors"
        * = $fffa
        .word boot_rti, boot, boot_rti  ; NMI, reset, IRQ
        .endlogical
        .else
data_start
        .cerror data_start >= BUFFER0, "the code reaches the buffers"
        .endif

