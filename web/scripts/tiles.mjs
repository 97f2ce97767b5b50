// Placeholder until the tile frames are drawn; replaced by the frame generator.
