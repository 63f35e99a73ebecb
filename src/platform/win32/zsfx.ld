/* The extractor's section layout. Every section costs a 40-byte header and
   pads its data to the 512-byte file alignment, so the program keeps only
   the sections that differ in what the loader must allow:

     .text   code, constant data and the import tables (read and execute)
     .bss    zeroed writable data (takes no room in the file)
     .rsrc   the resources, then the initialised writable data: the
             SettingsBlock and a few values (read and write)
     .reloc  base relocations, written by ld, so the image can be moved (ASLR)

   Code stays unwritable and data unexecutable. The import address table
   lies in read-only memory; the loader makes it writable while it binds
   the imports and restores the protection afterwards, as it does for
   programs that keep it among their constants.

   The resources and the initialised data share one section because both
   are plain data the loader maps writable, and together they take one
   512-byte unit less than apart. The resource tree stays at the section's
   start, where the resource directory entry (which ld takes from the
   section named .rsrc) points; readers walk the tree from there and never
   reach the data behind it. The SettingsBlock is found by its marker, not
   by its section.

   With four sections the headers fit in one 512-byte unit once
   scripts/pack-headers has moved them up over the DOS stub. */
OUTPUT_FORMAT(pei-i386)
SECTIONS
{
  . = SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .text __image_base__ + (__section_alignment__ < 0x1000 ? . : __section_alignment__) :
  {
    *(.text)
    *(SORT(.text$*))
    *(.text.*)
    *(.rdata)
    *(SORT(.rdata$*))
    /* ld fills the import directory from these symbols when it finds them,
       and otherwise only from an output section named .idata. They hold
       addresses relative to the image base, as the directory does. */
    ".idata$2" = ABSOLUTE(. - __image_base__);
    KEEP (SORT(*)(.idata$2))
    KEEP (SORT(*)(.idata$3))
    /* The all-zero descriptor that ends the list of DLLs. */
    LONG (0); LONG (0); LONG (0); LONG (0); LONG (0);
    ".idata$4" = ABSOLUTE(. - __image_base__);
    KEEP (SORT(*)(.idata$4))
    ".idata$5" = ABSOLUTE(. - __image_base__);
    __IAT_start__ = .;
    KEEP (SORT(*)(.idata$5))
    __IAT_end__ = .;
    ".idata$6" = ABSOLUTE(. - __image_base__);
    KEEP (SORT(*)(.idata$6))
    KEEP (SORT(*)(.idata$7))
  }
  .bss BLOCK(__section_alignment__) :
  {
    *(.bss)
    *(COMMON)
  }
  .rsrc BLOCK(__section_alignment__) :
  {
    KEEP (*(.rsrc))
    KEEP (*(SORT(.rsrc$*)))
    *(.data)
    *(.data2)
    *(SORT(.data$*))
  }
  .reloc BLOCK(__section_alignment__) :
  {
    *(.reloc)
  }
  /DISCARD/ :
  {
    *(.debug$S)
    *(.debug$T)
    *(.debug$F)
    *(.drectve)
    *(.note.GNU-stack)
    *(.gnu.lto_*)
  }
}
