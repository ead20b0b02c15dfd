# The report images that the library carries as resources: the resource id
# and the file in res/ for each, all of the named type "IMAGE" under
# language 2052 (Chinese, People's Republic of China). The ids and file
# names are those of the report's image table (html/images.cpp).
set(KESTO_IMAGE_RESOURCE_TYPE IMAGE)
set(KESTO_IMAGE_RESOURCE_LANGUAGE 2052)
set(KESTO_IMAGE_RESOURCES
  18002 archcorn.gif
  18003 bot.gif
  18004 btailtop.gif
  18006 lend.gif
  18013 dezuroda.duz
  18008 rend.gif
  18009 rhshadow.gif
  18010 seperator.gif
  18011 space.gif
  18012 toparch.gif
)
