#extension GL_EXT_frag_depth : enable 
#extension GL_OES_standard_derivatives : enable 
uniform highp float yflip;
mediump vec4 t0 = vec4(0.0);
mediump vec4 t1 = vec4(0.0);
mediump vec4 t2 = vec4(0.0);
mediump vec4 t3 = vec4(0.0);
varying highp vec4 v0;
highp float tmp_FragDepth;
void main() {
t0=vec4(dFdx(v0));
t1=vec4(-yflip*dFdy(v0));
t2=vec4(t0 + t1);
tmp_FragDepth=float(t2.x);
gl_FragDepthEXT = clamp(tmp_FragDepth,0.0,1.0);
t3.x=float(v0.x<v0.y);
gl_FragColor=vec4(greaterThanEqual(t2,v0));
}