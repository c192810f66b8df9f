# Screen images: raw 80x25 character/attribute dumps (the .bin that text-mode art editors
# open), built in as constant ScreenImage data. tools/screens/make_screens.py draws them.
foreach(pair IN ITEMS TitleScreen:title ArtistScreen:artist CoderScreen:coder
                      ComposerScreen:composer CourierScreen:courier FreeTextScreen:freetext
                      FinalScreen:final)
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 symbol)
  list(GET pair 1 name)
  appgen_embed(appcore ${symbol} ${PROJECT_SOURCE_DIR}/assets/screens/${name}.bin array
               INCLUDE presentation/screen.h SIZE 4000)
endforeach()
